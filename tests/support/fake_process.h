// A process whose standard output is a string and whose key prompt only
// records that it happened.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

namespace feldor::testing_support {

class FakeProcess final : public feldor::Process {
 public:
  bool inputIsConsole = false;
  bool outputIsConsole = false;

  std::string standardOutput;
  std::string standardError;
  // What happened, in order: "signals", "pause", "discard", "key", and
  // "out:<bytes>" or "err:<bytes>" for each write.
  std::vector<std::string> events;
  // Whether typed keys are hidden now, and whether they were given back.
  bool keysHidden = false;
  bool keysGivenBack = false;
  // Called before each write, to look at other fakes at that moment.
  std::function<void()> beforeWrite;

  // Standard output is a string: there is no descriptor to open.
  void start() override {}
  void prepareSignals() override { events.push_back("signals"); }
  bool standardInputIsConsole() override { return inputIsConsole; }
  bool standardOutputIsConsole() override { return outputIsConsole; }
  void writeStandardOutput(std::string_view bytes) override {
    if (beforeWrite) beforeWrite();
    standardOutput.append(bytes);
    events.push_back("out:" + std::string(bytes));
  }
  void hideTypedKeys() override { keysHidden = true; }
  void showTypedKeys() override {
    if (keysHidden) keysGivenBack = true;
    keysHidden = false;
  }
  void writeStandardError(std::string_view bytes) override {
    standardError.append(bytes);
    events.push_back("err:" + std::string(bytes));
  }
  void pauseBeforePrompt() override { events.push_back("pause"); }
  void discardPendingKeys() override { events.push_back("discard"); }
  void waitForKey() override { events.push_back("key"); }
};

}  // namespace feldor::testing_support
