// Language files in any encoding an editor saves. Every text that reaches a window must be
// well-formed UTF-8, whatever the file held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/instance.h"
#include "common/text_encoding.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kova3;
  static fuzz::FuzzWorld world;
  static Instance instance;  // named "KOVA3", as the program is called
  static const bool once = [] {
    instance.SetWindowSystem(&world.Windows());
    instance.Texts().BuildEnglishDictionary();
    return true;
  }();
  (void)once;
  Dictionaries& texts = instance.Texts();
  instance.Params() = ParameterSet{};

  const std::string path = world.File("input.lng");
  fuzz::FuzzWorld::Write(path, std::string(reinterpret_cast<const char*>(data), size));
  const std::int16_t r = texts.LoadSelectedLanguage(path);
  fuzz::Check(r == 0 || r == 1 || r == -1, "LoadSelectedLanguage returns 0, 1 or -1");
  for (const auto& [id, text] : texts.Selected()) {
    fuzz::Check(IsUtf8(id) && IsUtf8(text), "dictionary texts are UTF-8");
  }
  instance.Params().ShowResourceIds = size % 2 == 1;
  for (int id : {100, 101, 500, 819, -1, 32767}) {
    fuzz::Check(IsUtf8(texts.ComposeResourceText(id, "<", ">")), "composed texts are UTF-8");
  }
  return 0;
}
