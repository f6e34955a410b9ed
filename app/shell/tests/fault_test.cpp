// Fault rounds: starts and sends from many threads at once while tsd ends at
// once, cannot run, floods its standard error, stops reading, or is killed
// at random moments. After each round the shell must hold no zombie, no
// extra descriptor and no thread beyond the readers of the tsd that still
// runs; the page must have seen whole lines only (save the unfinished last
// line of a tsd killed while writing), and tsd-exit only for a run that was
// current when it ended.
// Every line sent is accounted for through what the peers record of the
// bytes they read and the lines they wrote back (TESSELLOR_PEER_LEDGER). A
// successful send may go missing only where tsd itself never wrote it back
// whole: it was stopped or killed with the line still unread in its input,
// or between reading it and writing it back. Even then a line sent between
// two lines of the same sender that one tsd received must have reached that
// tsd too, received once, whole and in order. Every line that tsd wrote back
// whole must reach the page whole; only the last line of a run may arrive
// cut.
// TESSELLOR_FAULT_ROUNDS and TESSELLOR_FAULT_SEED make it longer or repeat it.
// Nothing here runs on the framework's task runtime, whose idle workers
// linger for 10 s: the thread count must come back exactly.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "daemon/daemon_send.hpp"
#include "daemon/daemon_start.hpp"
#include "peers/random_stream.hpp"
#include "support/process_census.hpp"
#include "support/scratch.hpp"
#include "support/stress_settings.hpp"
#include "support/tagged_sink.hpp"

// Sanitizer builds: reports go to the descriptor named here while the test
// sends its own standard error to a file.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace tessellor::daemon {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

constexpr std::string_view broken_pipe = "couldn't reach tsd: Broken pipe (os error 32)";

// Everything the shell copies from tsd's standard error lands in a file, so
// that floods do not drown the test log. Lines the shell writes of its own
// (an impossible state, say) are defects and are handed back.
class CapturedStandardError {
 public:
  explicit CapturedStandardError(const std::filesystem::path& path) : path_(path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 10);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t{saved_}));
  }
  ~CapturedStandardError() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    if (__sanitizer_set_report_fd) __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t{2}));
  }

  // The captured lines that are not copies of tsd's, and an empty file.
  std::vector<std::string> take_own_lines() {
    std::vector<std::string> own;
    std::string text = read_file(path_);
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const auto line = text.substr(start, end - start);
      if (!line.starts_with("tsd: ")) own.push_back(line);
      start = end + 1;
    }
    if (::truncate(path_.c_str(), 0) != 0) own.push_back("could not empty the captured standard error");
    return own;
  }

  // For messages that must be seen even while standard error is captured.
  void say(const std::string& text) const {
    if (::write(saved_, text.data(), text.size()) < 0) return;
  }

 private:
  std::filesystem::path path_;
  int saved_;
};

// Problems seen on other threads, reported by the test's own thread.
class Problems {
 public:
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    if (texts_.size() < 20) texts_.push_back(std::move(text));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(texts_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

std::string shortened(const std::string& text) {
  return text.size() <= 120 ? text : text.substr(0, 120) + "… (" + std::to_string(text.size()) + " bytes)";
}

struct SentLines;

struct Storm {
  const char* name;
  bool faults;  // unrunnable, quitting and deaf programs, and the killer
  int starters, starts_each, senders, sends_each;
};

class FaultRounds : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_folder("faults");
    ledger_ = folder_ / "ledger";
    std::filesystem::create_directories(ledger_);
    unrunnable_ = folder_ / "not-executable";
    write_file(unrunnable_, "#!/bin/sh\n");  // no execute bit: exec fails
    choice_ = folder_ / "behaviour";
    choose("echo");
    // TSD is read by every start, from any thread: it stays one script for
    // the whole test, and the script reads what to be from a file.
    const auto script = write_script(
        folder_ / "tsd", "export TESSELLOR_PEER_LEDGER='" + ledger_.string() + "'\n" +
                             "read behaviour < '" + choice_.string() + "'\n" +
                             "case $behaviour in\n"
                             "  unrunnable) exec '" + unrunnable_.string() + "' ;;\n"
                             "  echo) exec '" STREAM_PEER_PATH "' echo ;;\n"
                             "  *) exec '" FAULT_PEER_PATH "' $behaviour ;;\n"
                             "esac");
    tsd_.emplace("TSD", script.string());
    captured_.emplace(folder_ / "standard-error");
    // ThreadSanitizer starts a thread of its own along with the process's
    // first other thread; let that happen before threads are counted.
    std::thread([] {}).join();
    baseline_ = settled_census();
  }

  void TearDown() override { captured_.reset(); }

  // Replaces the behaviour file in one step, so a start reads a whole one.
  void choose(const std::string& behaviour) {
    static std::atomic<int> counter{0};
    const auto temporary = folder_ / ("behaviour." + std::to_string(counter++));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string line = behaviour + "\n";
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      problems_.add("could not write the behaviour file");
    ::close(fd);
    std::filesystem::rename(temporary, choice_);
  }

  // The census once nothing changes any more: readers of ended runs gone.
  Census settled_census() {
    Census last = take_census();
    for (int stable = 0, tries = 0; stable < 3 && tries < 200; ++tries) {
      std::this_thread::sleep_for(20ms);
      Census now = take_census();
      const bool same = now.threads == last.threads && now.descriptors == last.descriptors &&
                        now.children.size() == last.children.size();
      stable = same ? stable + 1 : 0;
      last = std::move(now);
    }
    return last;
  }

  // Waits until the shell holds what the tsd in its slot accounts for and
  // nothing more: for a running tsd its two readers, their two pipe ends
  // and its input writer; for one that has ended, the input writer only;
  // for none, nothing. Also no other child, alive or zombie.
  void expect_only_the_held_run(bool slot_filled, const char* when) {
    Census census;
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
      census = take_census();
      const std::size_t alive = census.children.size() - census.zombies();
      const bool ok = census.children.size() == (slot_filled ? 1u : 0u) &&
                      census.threads == baseline_.threads + 2 * alive &&
                      census.descriptors == baseline_.descriptors + census.children.size() + 2 * alive;
      if (ok) return;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << when << ": the shell holds other than its current tsd accounts for. Before: "
                  << baseline_.describe() << "\nnow: " << census.describe();
  }

  void run_storm(const Storm& storm, std::uint64_t seed);
  void account_for_every_line(const SentLines& sent, const std::set<std::pair<int, int>>& seen_whole,
                              const std::string& probe);

  std::filesystem::path folder_, ledger_, unrunnable_, choice_;
  std::optional<ScopedEnvironment> tsd_;
  std::optional<CapturedStandardError> captured_;
  Census baseline_;
  Problems problems_;
};

// Lines that senders put through tsd: "s<sender>.<number>:" and text.
struct SentLines {
  std::vector<std::vector<std::string>> texts;     // by sender, by number
  std::vector<std::vector<std::string>> expected;  // the same after the line end rule
  std::vector<std::vector<char>> written;          // whether the send succeeded; each sender fills its own

  // The sender and number that a line names, if they are in range.
  std::optional<std::pair<int, int>> named(const std::string& line) const {
    int sender, number;
    if (std::sscanf(line.c_str(), "s%d.%d:", &sender, &number) != 2) return {};
    if (sender < 0 || sender >= static_cast<int>(texts.size())) return {};
    if (number < 0 || number >= static_cast<int>(texts[sender].size())) return {};
    return std::pair{sender, number};
  }

  // The sender and number of a line that tsd echoed, if it is one of ours
  // and arrived whole, or, with `cut_allowed`, at least began as one of ours
  // (tsd killed while writing it back: the unfinished last line still goes
  // to the page).
  std::optional<std::pair<int, int>> identify(const std::string& line, bool cut_allowed) const {
    int sender, number, length = 0;
    if (std::sscanf(line.c_str(), "s%d.%d:%n", &sender, &number, &length) != 2 || length == 0) {
      // Cut inside the "s<sender>.<number>:" that begins every line.
      for (std::size_t s = 0; cut_allowed && s < texts.size(); ++s)
        for (std::size_t n = 0; n < texts[s].size(); ++n)
          if (texts[s][n].starts_with(line)) return std::pair{-1, -1};  // which one cannot tell
      return {};
    }
    if (sender < 0 || sender >= static_cast<int>(expected.size())) return {};
    if (number < 0 || number >= static_cast<int>(expected[sender].size())) return {};
    if (expected[sender][number] == line || (cut_allowed && texts[sender][number].starts_with(line)))
      return std::pair{sender, number};
    return {};
  }

  // For a line that names a sent one but differs from it: where.
  std::string difference(const std::string& line) const {
    int sender, number;
    if (std::sscanf(line.c_str(), "s%d.%d:", &sender, &number) != 2) return "";
    if (sender < 0 || sender >= static_cast<int>(expected.size())) return "";
    if (number < 0 || number >= static_cast<int>(expected[sender].size())) return "";
    const auto& want = expected[sender][number];
    std::size_t at = 0;
    while (at < line.size() && at < want.size() && line[at] == want[at]) ++at;
    return "; differs from the sent line at byte " + std::to_string(at) + " of " + std::to_string(want.size());
  }
};

// The whole lines in a peer's record; a record cut by a kill ends in part
// of one, which does not count.
std::vector<std::string> whole_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

void FaultRounds::account_for_every_line(const SentLines& sent, const std::set<std::pair<int, int>>& seen_whole,
                                         const std::string& probe) {
  std::map<std::pair<int, int>, std::string> received_by;
  std::size_t records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ledger_)) {
    const auto path = entry.path();
    const auto file = path.filename().string();
    ++records;
    const auto lines = whole_lines(read_file(path));
    if (path.extension() == ".out") {
      for (const auto& line : lines) {
        const auto id = sent.named(line);
        if (line == probe || !id || line != sent.texts[id->first][id->second]) continue;
        EXPECT_TRUE(seen_whole.contains(*id))
            << "tsd wrote back whole a line that the page never got whole: " << shortened(line);
      }
      continue;
    }
    // What one tsd received, by sender, in the order it read them.
    std::map<int, std::vector<int>> numbers;
    for (const auto& line : lines) {
      if (line == probe) continue;
      const auto id = sent.named(line);
      if (!id || line != sent.texts[id->first][id->second]) {
        ADD_FAILURE() << "tsd received a line that was never sent, or not whole: " << shortened(line);
        continue;
      }
      EXPECT_TRUE(sent.written[id->first][id->second])
          << "tsd received whole a line whose send failed: " << shortened(line);
      const auto [first, fresh] = received_by.emplace(*id, file);
      EXPECT_TRUE(fresh) << "received twice (" << first->second << ", " << file << "): " << shortened(line);
      numbers[id->first].push_back(id->second);
    }
    // A sender's lines go out one after another, and the slot never goes
    // back to an older run: every line it sent between two that this tsd
    // read went to this tsd, ahead of the later one.
    for (const auto& [sender, got] : numbers) {
      const std::set<int> unique(got.begin(), got.end());
      for (std::size_t i = 1; i < got.size(); ++i)
        EXPECT_LT(got[i - 1], got[i]) << "tsd received sender " << sender << "'s lines out of order";
      const int low = *unique.begin(), high = *unique.rbegin();
      for (int n = low + 1; n < high; ++n)
        EXPECT_TRUE(!sent.written[sender][n] || unique.contains(n))
            << "lost on its way to tsd: line " << n << " of sender " << sender << ", sent between lines " << low
            << " and " << high << " that " << file << " received";
    }
  }
  // The last tsd of every storm echoes the probe: no record means no check.
  EXPECT_GT(records, 0u) << "the peers kept no record in " << ledger_;
}

void FaultRounds::run_storm(const Storm& storm, std::uint64_t seed) {
  SCOPED_TRACE(std::string(storm.name) + ", seed " + std::to_string(seed));
  auto sink = std::make_shared<TaggedSink>();
  framework::AppHandle app(sink, std::make_shared<framework::StateStore>());
  std::optional<Daemon> daemon(std::in_place);

  // Which behaviours the starts pick from. Every one of them that reads
  // its input writes each line back.
  std::vector<std::string> behaviours = {"echo", "slow 150", "flood 200000"};
  if (storm.faults) behaviours.insert(behaviours.end(), {"deaf", "quit", "unrunnable"});

  SentLines sent;
  sent.texts.resize(static_cast<std::size_t>(storm.senders));
  sent.expected.resize(static_cast<std::size_t>(storm.senders));
  sent.written.resize(static_cast<std::size_t>(storm.senders));
  for (int s = 0; s < storm.senders; ++s) {
    StreamSettings settings;
    settings.seed = seed * 131 + static_cast<std::uint64_t>(s);
    settings.lines = static_cast<std::size_t>(storm.sends_each);
    settings.max_line = 150000;
    settings.sendable = true;
    RandomStream stream(settings);
    for (StreamLine line; stream.next(line);) {
      const auto text = "s" + std::to_string(s) + "." + std::to_string(sent.texts[s].size()) + ":" + line.raw;
      sent.expected[s].push_back(apply_line_end_rule(text));
      sent.texts[s].push_back(text.substr(0, text.size() - 1));  // the send adds the line feed
    }
    sent.written[s].assign(sent.texts[s].size(), 0);
  }
  std::filesystem::remove_all(ledger_);
  std::filesystem::create_directories(ledger_);

  std::atomic<int> starts_done{0};
  std::atomic<bool> calm{false};
  std::atomic<std::uint64_t> kills{0}, faulty_starts{0};
  std::vector<std::thread> threads;

  // Whatever goes wrong, a round that hangs must not hang the test run.
  std::mutex watch_mutex;
  std::condition_variable watch_done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock lock(watch_mutex);
    if (watch_done.wait_for(lock, 120s, [&] { return finished; })) return;
    captured_->say(std::string("fault round hung: ") + storm.name + ", seed " + std::to_string(seed) + "; " +
                   take_census().describe() + "\n");
    std::abort();
  });

  for (int t = 0; t < storm.starters; ++t) {
    threads.emplace_back([&, t] {
      StreamRandom random(seed * 7919 + static_cast<std::uint64_t>(t));
      for (int k = 0; k < storm.starts_each; ++k) {
        const auto& behaviour = behaviours[random.below(behaviours.size())];
        if (behaviour != "echo") ++faulty_starts;
        choose(behaviour);
        const auto started = daemon_start(app, *daemon);
        if (!started) problems_.add("a start failed: " + started.error());
        ++starts_done;
        std::this_thread::sleep_for(std::chrono::milliseconds(random.below(25)));
      }
    });
  }
  for (int s = 0; s < storm.senders; ++s) {
    threads.emplace_back([&, s] {
      StreamRandom random(seed * 104729 + static_cast<std::uint64_t>(s));
      for (std::size_t n = 0; n < sent.texts[s].size(); ++n) {
        const int starts_before = starts_done.load();
        const auto result = daemon_send(*daemon, sent.texts[s][n]);
        sent.written[s][n] = result ? 1 : 0;
        if (result) continue;
        // Before any start the slot is empty; after one it always holds a
        // tsd, and only a tsd that has gone can refuse a line.
        const bool allowed = (result.error() == "tsd isn't running" && starts_before == 0) ||
                             (storm.faults && result.error() == broken_pipe);
        if (!allowed) problems_.add("a send failed: " + result.error());
        std::this_thread::sleep_for(std::chrono::milliseconds(random.below(10)));
      }
    });
  }
  std::thread killer;
  if (storm.faults) {
    killer = std::thread([&] {
      StreamRandom random(seed * 15485863);
      while (!calm) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random.below(40)));
        auto children = children_of_this_process();
        std::erase_if(children, [](const ChildProcess& c) { return c.state == 'Z'; });
        if (!children.empty() && kill_child(children[random.below(children.size())].pid)) ++kills;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  calm = true;
  if (killer.joinable()) killer.join();
  {
    std::lock_guard lock(watch_mutex);
    finished = true;
  }
  watch_done.notify_all();
  watchdog.join();

  for (const auto& problem : problems_.take()) ADD_FAILURE() << problem;
  expect_only_the_held_run(true, "after the storm");

  // The last start's run is the current one: started again, it is
  // replaced silently; ended from outside, it reports exactly once.
  choose("echo");
  ASSERT_TRUE(daemon_start(app, *daemon));
  const std::string probe = "probe " + std::to_string(seed);
  ASSERT_TRUE(daemon_send(*daemon, probe));
  long final_run = 0;
  ASSERT_TRUE(sink->wait_for(
      [&](const auto& events) {
        for (const auto& event : events)
          if (event.text == probe) final_run = event.thread;
        return final_run != 0;
      },
      60s));
  const auto children = children_of_this_process();
  ASSERT_EQ(children.size(), 1u) << "a replaced tsd is still a child of the shell";
  ASSERT_TRUE(kill_child(children[0].pid));
  EXPECT_TRUE(sink->wait_for(
      [&](const auto& events) {
        return std::any_of(events.begin(), events.end(),
                           [&](const TaggedEvent& e) { return e.thread == final_run && e.name == "tsd-exit"; });
      },
      60s));
  expect_only_the_held_run(true, "after the current tsd was killed");

  daemon.reset();
  expect_only_the_held_run(false, "after the Daemon was dropped");
  const auto census = take_census();
  EXPECT_EQ(census.threads, baseline_.threads) << census.describe();
  EXPECT_EQ(census.descriptors, baseline_.descriptors) << census.describe();
  for (const auto& line : captured_->take_own_lines())
    ADD_FAILURE() << "the shell wrote a line of its own: " << shortened(line);

  // Every reader has ended: the events are complete. Every line that came
  // back is one that was sent, whole; each run passes on each sender's lines
  // in the order they were sent; a run reports its end at most once, after
  // its last line.
  const auto all_events = sink->events();
  std::map<long, std::vector<const TaggedEvent*>> by_run;
  for (const auto& event : all_events) by_run[event.thread].push_back(&event);
  std::set<std::pair<int, int>> seen, seen_whole;
  std::size_t exits = 0;
  for (const auto& [thread, events] : by_run) {
    std::map<int, int> last_number;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const auto& event = *events[i];
      if (event.name == "tsd-exit") {
        ++exits;
        EXPECT_EQ(i + 1, events.size()) << "tsd-exit is not the last event of its run";
        EXPECT_TRUE(event.text.starts_with("tsd stopped")) << shortened(event.text);
        continue;
      }
      if (thread == final_run && event.text == probe) continue;
      // Every run in a storm is killed in the end, maybe while writing.
      const bool last_line = i + 1 == events.size() || (i + 2 == events.size() && events[i + 1]->name == "tsd-exit");
      const auto id = sent.identify(event.text, last_line);
      if (!id) {
        ADD_FAILURE() << "a line that was never sent, or not whole: " << shortened(event.text)
                      << sent.difference(event.text);
        continue;
      }
      if (id->first < 0) continue;
      EXPECT_TRUE(seen.insert(*id).second) << "echoed twice: " << shortened(event.text);
      if (event.text == sent.expected[id->first][id->second]) seen_whole.insert(*id);
      auto [previous, fresh] = last_number.try_emplace(id->first, id->second);
      if (!fresh) {
        EXPECT_LT(previous->second, id->second) << "out of order within one run";
        previous->second = id->second;
      }
    }
  }
  EXPECT_EQ(by_run[final_run].back()->name, "tsd-exit") << "the current run must report its end";
  // Without faults every run but the last was still running when the next
  // start replaced it: only the last may report its end. With faults a run
  // may end before the next start, and then rightly reports it.
  if (!storm.faults) {
    EXPECT_EQ(exits, 1u) << "a replaced run reported its end";
  }

  account_for_every_line(sent, seen_whole, probe);

  tally("lines", seen.size() + 1);
  tally("starts", static_cast<std::uint64_t>(storm.starters * storm.starts_each) + 1);
  tally("faults", kills.load() + faulty_starts.load());
}

TEST_F(FaultRounds, ASendWaitsForATsdThatReadsNothingAndAStartStillReplacesIt) {
  auto sink = std::make_shared<TaggedSink>();
  framework::AppHandle app(sink, std::make_shared<framework::StateStore>());
  std::optional<Daemon> daemon(std::in_place);
  choose("deaf");
  ASSERT_TRUE(daemon_start(app, *daemon));

  // Far more than a pipe holds: the send blocks, holding the slot.
  const std::string line(1 << 20, 'x');
  std::atomic<bool> sent{false}, started{false};
  Result<void> send_result, start_result;
  std::thread send([&] {
    send_result = daemon_send(*daemon, line);
    sent = true;
  });
  // The send holds the slot once tsd's input pipe is full and it still has
  // bytes to write.
  {
    const auto deaf = children_of_this_process();
    ASSERT_EQ(deaf.size(), 1u);
    const int input = ::open(("/proc/" + std::to_string(deaf[0].pid) + "/fd/0").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(input, 0);
    const int capacity = ::fcntl(input, F_GETPIPE_SZ);
    int queued = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         (::ioctl(input, FIONREAD, &queued) != 0 || queued < capacity) && std::chrono::steady_clock::now() < deadline;) {
      std::this_thread::sleep_for(1ms);
    }
    ::close(input);
    ASSERT_EQ(queued, capacity) << "the send never filled tsd's input";
  }
  EXPECT_FALSE(sent) << "a send into a full pipe must wait";

  // A start queues behind the waiting send; once tsd is gone the send
  // fails and the start replaces it.
  choose("slow 200");
  std::thread start([&] {
    start_result = daemon_start(app, *daemon);
    started = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(started) << "the start must wait for the send that holds the slot";
  const auto children = children_of_this_process();
  ASSERT_EQ(children.size(), 1u);
  ASSERT_TRUE(kill_child(children[0].pid));
  send.join();
  start.join();
  ASSERT_FALSE(send_result);
  EXPECT_EQ(send_result.error(), broken_pipe);
  ASSERT_TRUE(start_result) << start_result.error();

  // The new tsd reads nothing for a while: this send waits, then the line
  // comes back whole.
  ASSERT_TRUE(daemon_send(*daemon, line));
  EXPECT_TRUE(sink->wait_for([&](const auto& events) { return !events.empty() && events.back().text == line; },
                             60s));
  for (const auto& event : sink->events())
    if (event.name == "tsd-line") EXPECT_EQ(event.text, line) << shortened(event.text);

  daemon.reset();
  expect_only_the_held_run(false, "after the Daemon was dropped");
  for (const auto& own : captured_->take_own_lines())
    ADD_FAILURE() << "the shell wrote a line of its own: " << shortened(own);
}

TEST_F(FaultRounds, StartsAndSendsFromManyThreadsSurviveEveryFault) {
  const auto rounds = stress_setting("TESSELLOR_FAULT_ROUNDS", 3);
  const auto first_seed = stress_setting("TESSELLOR_FAULT_SEED", static_cast<std::uint64_t>(::time(nullptr)));
  const Storm replacing{"starts replace running tsds", false, 3, 5, 3, 12};
  const Storm faulty{"starts and sends among faults", true, 3, 8, 3, 12};
  for (std::uint64_t round = 0; round < rounds && !HasFailure(); ++round) {
    run_storm(replacing, first_seed + round);
    if (HasFailure()) break;
    run_storm(faulty, first_seed + round);
  }
}

}  // namespace
}  // namespace tessellor::daemon
