// Operator-visible texts by resource ID: the selected language, the default language
// (default.lng) and the built-in English texts, searched in that order, and the language files
// ("resource files") that fill the first two.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kova3 {

// Keyed by the decimal text of the resource ID ("101").
using Dictionary = std::map<std::string, std::string>;

Dictionary& SelectedLanguageDictionary();
Dictionary& DefaultLanguageDictionary();
Dictionary& EnglishDictionary();

void ClearDictionary(Dictionary& dictionary);
void SetDictionaryEntry(Dictionary& dictionary, const std::string& id, const std::string& text);
// Empties the English dictionary and fills it with the built-in texts (ExeNameUpper composed in).
void BuildEnglishDictionary();

// The first dictionary holding id gives the text; "?" + id + "?" when none does.
std::string ResourceText(int id);
// leader + text + trailer, with "(" + id + ":" ... ")" around the text when ShowResourceIds is on.
// Logs the result and one line per character with its code, so a wrongly encoded translation can be
// found in the log.
std::string ComposeResourceText(int id, const std::string& leader, const std::string& trailer);

// A control whose caption the dictionary sets; the windows implement it.
class CaptionTarget {
 public:
  virtual ~CaptionTarget() = default;
  // False when the caption could not be assigned.
  virtual bool SetCaption(const std::string& caption) = 0;
  virtual void Repaint() = 0;
};
// Sets the composed text as caption and repaints; a caption that cannot be assigned shows the "Bad
// resource assignment" message and ends the program.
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

}  // namespace kova3
