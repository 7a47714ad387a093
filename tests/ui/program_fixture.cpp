/*
 * Runs the whole program inside a test. SetUp gives each test its own data directory and a
 * ports.cfg that maps COM5 to the simulated board's link. It also installs hooks that record exit
 * codes and file-dialog requests. StartProgram starts the board once and then calls Main. TearDown
 * detaches the machine and transport before destroying the windows and the board.
 */
#include "ui/program_fixture.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/instance.h"
#include "common/text_encoding.h"
#include "config/dictionaries.h"
#include "config/parameter_set.h"
#include "ui/qt_program.h"

namespace kova3::testing {

namespace fs = std::filesystem;

// Looks the control up by object name and returns the text of whichever of four control kinds it
// is. A missing or unsupported control yields a bracketed marker, so a failed comparison shows the
// cause.
std::string ControlText(QWidget* window, const char* name) {
  QObject* o = window->findChild<QObject*>(name);
  if (o == nullptr) return "<no control " + std::string(name) + ">";
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text().toStdString();
  if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text().toStdString();
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title().toStdString();
  return "<not a text control>";
}

void ProgramFixture::SetUp() {
  // The process id and test name keep parallel runs and successive tests out of each other's
  // directories, and any leftover directory is removed first.
  dir_ =
      fs::temp_directory_path() / ("kova3-ui-" + std::to_string(getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  setenv("KOVA3_DATA_DIR", dir_.c_str(), 1);
  simOptions_.linkPath = (dir_ / "com5").string();
  simOptions_.speedFactor = 200;
  std::ofstream(dir_ / "ports.cfg", std::ios::binary)
      << "COM5=" << simOptions_.linkPath << "\r\nCOM6=\r\n";
  program_ = std::make_unique<ui::QtProgram>(instance_);
  // This must come after the program is built, because constructing QtProgram points the instance
  // at the program's own window system; the recording one has to replace it.
  instance_.SetWindowSystem(&ws_);
  program_->SetProcessEnder([this](int code) { ended_.push_back(code); });
  program_->SetPicker(
      [this](QWidget*, const ui::FileDialogRequest& r) -> std::optional<std::string> {
        dialogs_.push_back(r);
        // Once the scripted answers run out, the picker returns nullopt.
        if (pickerAnswers_.empty()) return std::nullopt;
        std::optional<std::string> a = pickerAnswers_.front();
        pickerAnswers_.pop_front();
        return a;
      });
}

void ProgramFixture::TearDown() {
  // The instance lets go of machine and transport before the windows and the board are destroyed.
  instance_.SetMachine(nullptr);
  instance_.SetTransport(nullptr);
  program_.reset();
  if (board_) board_->Stop();
  board_.reset();
  unsetenv("KOVA3_DATA_DIR");
  fs::remove_all(dir_);
}

void ProgramFixture::StartProgram(const std::vector<std::string>& words) {
  // The board is created and started only on the first call; later starts reuse it along with the
  // moves it has already recorded.
  if (!board_) {
    board_ = std::make_unique<sim::SimBoard>(simOptions_);
    board_->Start();
  }
  instance_.Main("/opt/kova3/bin/kova3", words);
}

void ProgramFixture::StartConnected(const std::vector<std::string>& extraWords) {
  std::vector<std::string> words = {"REQCOMPORT=5", "MODEL=TestModel", "LOGFILE=run.log"};
  words.insert(words.end(), extraWords.begin(), extraWords.end());
  StartProgram(words);
}

bool ProgramFixture::PumpUntil(const std::function<bool()>& cond, int limitMs) {
  QElapsedTimer t;
  t.start();
  // Each turn processes events for up to 20 ms and then sleeps 2 ms. It returns false once limitMs
  // has passed without cond holding.
  while (!cond()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    usleep(2000);
  }
  return true;
}

void ProgramFixture::Later(std::function<void()> action, int ms) {
  QTimer::singleShot(ms, qApp, std::move(action));
}

std::string ProgramFixture::ReadFile(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ProgramFixture::RunLog() const {
  // The log is stored as little-endian UTF-16, so the bytes 'A',0 become "A".
  return Utf16ToUtf8(LeBytesToUtf16(ReadFile("C5.run.log")));
}

}  // namespace kova3::testing
