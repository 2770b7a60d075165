// What the console's seam over POSIX (posix_terminal.cpp) shares with the
// key prompt (posix_process.cpp): the one question whether a descriptor is
// a terminal, and the answer to a cursor question that did not come in
// time and may still come, which whichever read of the terminal finds it
// takes. Internal to src/host/posix/ (its tests include it on purpose):
// nothing above the host layer includes it.
#pragma once

namespace feldor {

// Whether the standard stream `fd` is a terminal: the one place that asks.
bool isTerminal(int fd) noexcept;

// Whether the answer to a cursor question that did not come in time may
// still come: it is then the run's to take, wherever it reads the
// terminal, up to a few seconds after the question.
bool lateAnswerAwaited() noexcept;

// While a late answer is awaited: takes what the terminal on `fd` has sent
// of it so far, with the terminal raw for the while, and every byte before
// it; what comes after the answer stays for whoever reads next.
void takeLateAnswerSoFar(int fd);

// Whether the key press that begins with `first`, read from the terminal
// on `fd`, is the terminal's late answer instead: what begins as the answer
// is read on from `fd` as far as it goes on as one, and taken when whole.
// Anything else is a key, whose bytes read so far are part of it.
bool lateAnswerTaken(int fd, char first);

}  // namespace feldor
