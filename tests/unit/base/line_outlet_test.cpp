// The writer of standard output: whoever hands it a line never waits for the stream.
#include "base/line_outlet.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string note(std::uint64_t n) { return "dropped " + std::to_string(n) + "\n"; }

// A sink that takes nothing until it is opened, as a pipe that nobody reads.
struct StalledSink {
  std::promise<void> entered;
  std::shared_future<void> open;
  std::vector<std::string> written;
  bool first = true;

  explicit StalledSink(std::shared_future<void> gate) : open(std::move(gate)) {}
  bool operator()(std::string_view bytes) {
    if (first) {
      first = false;
      entered.set_value();
      open.wait();
    }
    written.emplace_back(bytes);
    return true;
  }
};

TEST(LineOutlet, AStalledStreamHoldsUpNoOneAndWhatItMissedIsCounted) {
  std::promise<void> gate;
  StalledSink sink(gate.get_future().share());
  auto entered = sink.entered.get_future();
  std::string all;
  {
    base::LineOutlet outlet([&](std::string_view b) { return sink(b); }, 30, note);
    outlet.push("first\n");
    entered.wait();  // the writer holds "first" and waits on the stream
    // 4 of these (7 bytes each) fit the budget of 30 bytes; 996 are dropped, and nobody waits.
    for (int i = 0; i < 1000; ++i) outlet.push("line " + std::to_string(i % 10) + "\n");
    EXPECT_FALSE(outlet.flush(0ms));
    gate.set_value();
    EXPECT_TRUE(outlet.flush(10s));
    outlet.push("after\n");
  }  // the destructor writes what is left
  for (const auto& w : sink.written) all += w;
  EXPECT_EQ(all, "first\nline 0\nline 1\nline 2\nline 3\ndropped 996\nafter\n");
}

TEST(LineOutlet, AStreamThatIsGoneIsWrittenNoMore) {
  int calls = 0;
  base::LineOutlet outlet(
      [&](std::string_view) {
        ++calls;
        return false;
      },
      1024, note);
  outlet.push("a\n");
  ASSERT_TRUE(outlet.flush(10s));
  outlet.push("b\n");
  ASSERT_TRUE(outlet.flush(10s));
  EXPECT_EQ(calls, 1);
}

}  // namespace
