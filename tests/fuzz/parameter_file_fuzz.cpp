// Parameter, shell and model files as a user or another program may leave them. Beyond not
// crashing, whatever a file sets must survive the program's own save: saving, loading that file
// and saving again writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/instance.h"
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
  ParameterStore& store = instance.Store();
  store.values = ParameterSet{};
  store.LoadDefaults();
  ClearDictionary(instance.Texts().Selected());

  const std::string input = world.File("input.cfg");
  fuzz::FuzzWorld::Write(input, std::string(reinterpret_cast<const char*>(data), size));
  store.LoadParameterFile(input);

  const std::string first = world.File("first.cfg");
  const std::string second = world.File("second.cfg");
  store.SaveParameterFile(first, 0);
  const std::string saved = fuzz::FuzzWorld::Read(first);
  store.LoadParameterFile(first);
  store.SaveParameterFile(second, 0);
  fuzz::Check(fuzz::FuzzWorld::Read(second) == saved, "a saved parameter file reads back as saved");
  return 0;
}
