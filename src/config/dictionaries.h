// Operator-visible texts by resource ID: the selected language, the default language
// (default.lng) and the built-in English texts, searched in that order, and the language files
// ("resource files") that fill the first two.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/config_host.h"
#include "config/parameter_set.h"

namespace kova3 {

// Keyed by the decimal text of the resource ID ("101").
using Dictionary = std::map<std::string, std::string>;

void ClearDictionary(Dictionary& dictionary);
void SetDictionaryEntry(Dictionary& dictionary, const std::string& id, const std::string& text);

// A control whose caption the dictionary sets; the windows implement it.
class CaptionTarget {
 public:
  virtual ~CaptionTarget() = default;
  // False when the caption could not be assigned.
  virtual bool SetCaption(const std::string& caption) = 0;
  virtual void Repaint() = 0;
};

// The three dictionaries of one program. They log, report, take the program's name and end the
// program through host; they read ShowResourceIds and the message title from store and record the
// loaded language file in its ResourceFileName. The store composes its own messages from them and
// loads RESOURCEFILE into them (they attach themselves to it for their lifetime).
class Dictionaries {
 public:
  Dictionaries(ConfigHost& host, ParameterStore& store);
  ~Dictionaries();
  Dictionaries(const Dictionaries&) = delete;
  Dictionaries& operator=(const Dictionaries&) = delete;

  Dictionary& Selected() { return selected_; }
  Dictionary& Defaults() { return defaults_; }
  Dictionary& English() { return english_; }

  // Empties the English dictionary and fills it with the built-in texts (the program's name
  // composed in).
  void BuildEnglishDictionary();

  // The first dictionary holding id gives the text; "?" + id + "?" when none does.
  std::string ResourceText(int id) const;
  // leader + text + trailer, with "(" + id + ":" ... ")" around the text when ShowResourceIds is
  // on. Logs the result and one line per character with its code, so a wrongly encoded translation
  // can be found in the log.
  std::string ComposeResourceText(int id, const std::string& leader, const std::string& trailer);

  // Sets the composed text as caption and repaints; a caption that cannot be assigned shows the
  // "Bad resource assignment" message and ends the program.
  void SetResourceCaption(CaptionTarget& control, int id, const std::string& leader,
                          const std::string& trailer);
  // Message box (OK) with the composed text.
  void ShowResourceMessage(int id, const std::string& leader, const std::string& trailer);

  // Loads a language file (UTF-16LE first, then ANSI) into dictionary, which is emptied first.
  // 0 loaded, 1 could not be opened or empty, -1 not a resource file. ResourceFileName becomes the
  // path of a file that passed the header check.
  std::int16_t LoadResourceFile(Dictionary& dictionary, const std::string& name);
  // Into the selected-language dictionary; an empty name just empties it.
  std::int16_t LoadSelectedLanguage(const std::string& name);
  // Empties the selected and default dictionaries; ResourceFileName becomes empty.
  void ResetToEnglish();

 private:
  ConfigHost& host_;
  ParameterStore& store_;
  Dictionary selected_;
  Dictionary defaults_;
  Dictionary english_;
};

}  // namespace kova3
