// A process whose standard error is a string and whose key prompt only
// records that it happened.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace feldor::testing_support {

class FakeProcess final : public feldor::Process {
 public:
  bool inputIsConsole = false;
  // Cleared by the test while the run is in the background.
  bool inForeground = true;
  // How the waits for a key end, in turn; once they are used up, with a
  // key pressed.
  std::vector<feldor::KeyWait> keyWaits;

  std::string standardError;
  // What happened, in order: "signals", "pause", "discard", "key", and
  // "err:<bytes>" for each write (and "out:<bytes>" for each write to
  // standard output, from a console host told to log here).
  std::vector<std::string> events;
  // Whether typed keys are hidden now, and whether they were given back.
  bool keysHidden = false;
  bool keysGivenBack = false;
  // The standard streams are strings: there is no descriptor to open.
  void start() override {}
  void prepareSignals() override { events.push_back("signals"); }
  bool standardInputIsConsole() override { return inputIsConsole; }
  bool inputInForeground() override { return inForeground; }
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
  feldor::KeyWait waitForKey() override {
    events.push_back("key");
    noteAtKey = endingNote;
    if (keyWaits.empty()) return feldor::KeyWait::Pressed;
    const feldor::KeyWait wait = keyWaits.front();
    keyWaits.erase(keyWaits.begin());
    return wait;
  }
  // What a signal ending the run would write now, as "<to output>|<to
  // error>", and what it was while the key was waited for.
  std::string endingNote = "|";
  std::string noteAtKey;
  void setEndingNote(std::string_view toOutput,
                     std::string_view toError) override {
    endingNote = std::string(toOutput) + "|" + std::string(toError);
  }
};

}  // namespace feldor::testing_support
