// The follow-on shell of a full run: a shell file with the extension .cfg continues with the
// file of the same name and the extension .fin beside it. Shell files come from every kind of
// system and are often named in capitals (BALL.CFG, BALL.FIN), so the .fin is found in any letter
// case. The run and the check before the run both ask here, so that they cannot disagree.
#pragma once

#include <string>

namespace kova3 {

// The follow-on shell file of shellPath, or "" when shellPath's extension is not "cfg" (in any
// letter case) or no such file exists. Of several files that differ only in the case of their
// extension, the first found of: "fin"; "fin" in the letter case of shellPath's extension
// ("FIN" for "CFG", "Fin" for "Cfg"); any other case (the first in name order).
std::string FindFollowOnShell(const std::string& shellPath);

}  // namespace kova3
