// The run engine against the simulated board: the program's own transport (on the real termios
// back end, recording every byte it writes) and driver on the board's pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/make_machine.h"
#include "sim/sim_board.h"
#include "transport/byte_port.h"
#include "transport/corvane_com.h"

namespace kova3::testing {

// The termios port, with every byte the host writes kept.
class RecordingPort : public BytePort {
 public:
  RecordingPort(std::unique_ptr<BytePort> inner, std::vector<std::string>* sent,
                std::vector<std::int32_t>* readLimits)
      : inner_(std::move(inner)), sent_(sent), readLimits_(readLimits) {}
  bool Open(const std::string& device) override { return inner_->Open(device); }
  SpeedResult SetSpeed(std::int32_t baud) override { return inner_->SetSpeed(baud); }
  bool SetReadLimit(std::int32_t msec) override {
    readLimits_->push_back(msec);
    return inner_->SetReadLimit(msec);
  }
  int ReadByte(unsigned char& ch) override { return inner_->ReadByte(ch); }
  bool Write(const unsigned char* data, std::size_t n, std::size_t& written) override {
    const bool ok = inner_->Write(data, n, written);
    // The transport writes a command (with its data) at a time: one entry per write.
    sent_->emplace_back(reinterpret_cast<const char*>(data), written);
    return ok;
  }
  bool PurgeInput() override { return inner_->PurgeInput(); }
  bool PendingOutput(std::int32_t& count) override { return inner_->PendingOutput(count); }
  void Close() override { inner_->Close(); }
  int LastError() const override { return inner_->LastError(); }

 private:
  std::unique_ptr<BytePort> inner_;
  std::vector<std::string>* sent_;
  std::vector<std::int32_t>* readLimits_;
};

class SimRig {
 public:
  explicit SimRig(sim::SimOptions options) : board_(std::move(options)) {
    board_.Start();
    TransportHooks hooks;
    hooks.make_port = [this] {
      return std::make_unique<RecordingPort>(MakeTermiosPort(), &sent_, &readLimits_);
    };
    com_ = std::make_unique<CorvaneCom>(hooks);
    found_ = com_->PortOpenAndTest(board_.SlavePath()) == kTestFound;
    bool twoAxis = false;
    for (const sim::PersonalityInfo& p : sim::Personalities()) {
      if (p.key == board_.Options().personality) twoAxis = p.twoAxis;
    }
    if (found_) machine_ = MakeMachine(twoAxis ? kTwoAxisBoard : kFourAxisBoard, *com_);
  }
  ~SimRig() {
    machine_.reset();
    com_.reset();
    board_.Stop();
  }

  bool found() const { return found_; }
  // The machine on the simulated board's line; nullptr when the board was not found.
  Machine* machine() { return machine_.get(); }
  sim::SimBoard& board() { return board_; }
  CorvaneCom& com() { return *com_; }
  // The writes since the last call.
  std::vector<std::string> TakeSent() {
    std::vector<std::string> s;
    s.swap(sent_);
    return s;
  }
  // The read limits (ms per character) the transport set on the port since the last call.
  std::vector<std::int32_t> TakeReadLimits() {
    std::vector<std::int32_t> l;
    l.swap(readLimits_);
    return l;
  }

 private:
  sim::SimBoard board_;
  std::vector<std::string> sent_;
  std::vector<std::int32_t> readLimits_;
  std::unique_ptr<CorvaneCom> com_;
  std::unique_ptr<Machine> machine_;
  bool found_ = false;
};

}  // namespace kova3::testing
