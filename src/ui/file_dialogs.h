// The open and save dialogs of the main window, as a request the window fills and a picker that
// answers it. The program's picker is the platform's standard dialog; tests put their own picker in
// its place and check the request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kova3::ui {

struct FileDialogRequest {
  bool save = false;
  std::string title;          // ComPortTitle + "Open" / "Save As"
  std::string filterText;     // the description, such as "KOVA3 Files (*.cfg, *.fin)"
  std::string filterPattern;  // "*.cfg;*.fin"
  std::string startFolder;
  std::string proposedName;   // Save As: the file box starts with it
  std::string defaultSuffix;  // Save As: "cfg"
  bool mustExist = false;     // open: the file must exist
  bool promptOverwrite = false;
  bool keepCurrentDirectory = false;
  // Files the dialog does not list although they match the filter (the program's own files);
  // given the file's name.
  std::function<bool(const std::string& fileName)> hide;
  // Further folders the dialog offers beside the start folder (shipped files).
  std::vector<std::string> places;
};

using FilePicker =
    std::function<std::optional<std::string>(QWidget* owner, const FileDialogRequest& request)>;

// The platform's standard dialog; a Qt program uses it unless it is given another picker
// (QtProgram::SetPicker).
const FilePicker& StandardFilePicker();

// A name typed without extension gets the default suffix (Save As).
std::string WithDefaultSuffix(const std::string& path, const std::string& suffix);

}  // namespace kova3::ui
