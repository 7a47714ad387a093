// The words of the command line that are not parameters: "--" options that print something and
// end the program before any window, port or file is touched. Every other word is a KEY=value
// parameter word and goes on to the start-up as before.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kova3 {

// What the help text needs to know about this program and where it runs.
struct ProgramFacts {
  std::string name;           // the executable's name ("kova3")
  std::string version;        // "3.9.0"
  std::string shippedFolder;  // the shipped models, shells and languages ("" when none)
  std::string dataDirectory;  // where the data directory is, or how it is found
};

// Looks at the words in order; the first one that starts with "--" decides: --version and --help
// print to out and give 0, any other "--" word is refused on err and gives 2 (a mistyped option
// must not start a program that drives a machine). nullopt: no option, start the program.
std::optional<int> HandleProgramOptions(const std::vector<std::string>& words,
                                        const ProgramFacts& facts, std::ostream& out,
                                        std::ostream& err);

// The --help text: usage, the command-line words, the environment variables and the files.
std::string HelpText(const ProgramFacts& facts);

// Where the data directory is for this process, without creating it: $KOVA3_DATA_DIR when set,
// else the documents folder + "/" + the upper-cased program name; a note when neither is known.
std::string DataDirectoryDescription(const std::string& programName);

}  // namespace kova3
