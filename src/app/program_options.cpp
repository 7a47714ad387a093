/*
 * Deals with the command-line words that start with "--" before the program proper starts:
 * --version and --help print and give 0, --plan hands over to RunPlanCommand, and any other such
 * word is refused with 2. HelpText assembles the usage text from a ProgramFacts, whose
 * dataDirectory can come from DataDirectoryDescription. DataDirectoryDescription applies the same
 * rule start-up uses to find the data directory, but only reports the result and creates nothing.
 */
#include "app/program_options.h"

#include <cstdlib>
#include <sstream>

#include "app/folders.h"
#include "app/plan_command.h"
#include "common/text_encoding.h"

namespace kova3 {

std::string DataDirectoryDescription(const std::string& programName) {
  // A set but empty variable is ignored, as at start-up.
  const char* overridden = std::getenv("KOVA3_DATA_DIR");
  if (overridden != nullptr && *overridden != '\0') return overridden;
  const std::string documents = SpecialFolderPath(46, 0);
  // When no documents folder is known, the help still shows a readable line in place of a path.
  if (documents.empty()) return "(no documents folder: HOME is not set)";
  // For programName "kova3" this gives the documents folder followed by "/KOVA3".
  return documents + "/" + AsciiUpper(programName);
}

std::string HelpText(const ProgramFacts& facts) {
  const std::string& n = facts.name;
  // The upper-cased name builds the file names shown in the help, such as KOVA3.cfg and
  // C5.KOVA3.cfg.
  const std::string u = AsciiUpper(n);
  std::ostringstream s;
  // facts.dataDirectory and facts.shippedFolder are printed as given; an empty shippedFolder
  // prints a sentence in its place.
  s << "Usage: " << n << " [KEY=value ...]\n"
    << "       " << n << " --plan [SHELL.cfg] [KEY=value ...]\n"
    << "       " << n << " --help | --version\n"
    << "\n"
    << "The operator program of the machine that wraps spherical shells in tape. Without\n"
    << "REQCOMPORT it scans the serial ports, starts one instance of itself per controller board\n"
    << "it accepts (REQCOMPORT=n followed by the words given here) and ends; each instance\n"
    << "connects to its board and opens its main window.\n"
    << "\n"
    << "Options:\n"
    << "  --help              this text\n"
    << "  --version           print the version and end\n"
    << "  --plan [SHELL.cfg]  print the plan of a full run of the shell (or of the previously\n"
    << "                      used parameters) as one JSON object: moves, layers, wraps per\n"
    << "                      layer, tape_feet, motion_seconds, follow_on; no port is opened\n"
    << "                      and nothing is written. Exit 2 for a file that cannot be read or\n"
    << "                      a plan the run would refuse\n"
    << "\n"
    << "Command-line words: KEY=value, any key of the parameter file, without blanks in the\n"
    << "value; they win over the previously used parameters. Among them:\n"
    << "  REQCOMPORT=n        connect to the board on COMn only; the instance's files are then\n"
    << "                      named with the prefix Cn.\n"
    << "  LOGFILE=name        keep a run log of that name in the data directory\n"
    << "  MODEL=name          the machine model\n"
    << "  RESOURCEFILE=path   a language file to use\n"
    << "  MMD=3581            open the protected parameters of the shell options (not saved)\n"
    << "  DISPLAYRESOURCEID=1 show every text with its resource ID (for translators)\n"
    << "  SD=6 TLC=6 MRC=12   shell diameter (inches), number of layers, wraps per layer\n"
    << "\n"
    << "Environment:\n"
    << "  KOVA3_DATA_DIR      the data directory; default: the documents folder (XDG\n"
    << "                      DOCUMENTS from $XDG_CONFIG_HOME/user-dirs.dirs, else\n"
    << "                      $HOME/Documents) + /" << u << "\n"
    << "  QT_QPA_PLATFORM     the window system (offscreen: no display)\n"
    << "\n"
    << "Files, in the data directory (now " << facts.dataDirectory << "):\n"
    << "  " << u << ".cfg, Cn." << u << ".cfg   the previously used parameters of an instance\n"
    << "  " << u << "LastStartup.log, Cn." << u << "LastStartup.log   the start-up log\n"
    << "  Cn.<LOGFILE>        the run log\n"
    << "  *.cfg, *.fin        shells and their follow-on files\n"
    << "  *.lng, default.lng  language files; default.lng is loaded at every start\n"
    << "  ports.cfg           COMn=/dev/... lines: which device each COM number is\n"
    << "The first start copies the example shells into a data directory that holds no shell or\n"
    << "parameter file yet (not into one named by KOVA3_DATA_DIR).\n"
    << "\n"
    << "Shipped files (models, shells, languages): "
    << (facts.shippedFolder.empty() ? "none beside this program" : facts.shippedFolder) << "\n"
    << "\n"
    << "Exit status: 0 when the program ends; 2 for an unknown option.\n";
  // The whole text is returned at once, so the caller decides where it goes; HandleProgramOptions
  // writes it to out.
  return s.str();
}

std::optional<int> HandleProgramOptions(const std::vector<std::string>& words,
                                        const ProgramFacts& facts, std::ostream& out,
                                        std::ostream& err) {
  for (const std::string& word : words) {
    // Only a "--" prefix makes an option, so KEY=value words and words with a single dash are
    // passed over and may come before the option.
    if (word.rfind("--", 0) != 0) continue;
    // Only the first "--" word is examined, because every branch returns: "kova3 --help --bogus"
    // prints the help and gives 0.
    if (word == "--version") {
      out << facts.name << " " << facts.version << "\n";
      return 0;
    }
    if (word == "--help") {
      out << HelpText(facts);
      return 0;
    }
    if (word == "--plan") {
      std::vector<std::string> rest;
      // Comparing addresses drops just this word and keeps every other word in order: "SD=6 --plan
      // a.cfg" gives rest {"SD=6", "a.cfg"}, and RunPlanCommand then takes a.cfg as the shell.
      for (const std::string& other : words) {
        if (&other != &word) rest.push_back(other);
      }
      // The plan command's own status, 0 or 2, becomes the program's exit status.
      return RunPlanCommand(facts.name, rest, out, err);
    }
    // For example, "kova3 --verison" prints "kova3: unknown option --verison (try kova3 --help)"
    // and gives 2, and nothing else is started.
    err << facts.name << ": unknown option " << word << " (try " << facts.name << " --help)\n";
    return 2;
  }
  // No word starts with "--", which includes an empty list, so start-up goes on with all the
  // words.
  return std::nullopt;
}

}  // namespace kova3
