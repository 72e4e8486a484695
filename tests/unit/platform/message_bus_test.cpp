/*
 * Tests a message bus that maps window class names to handles and carries messages, each able to
 * own a payload, into per-window queues. A CMessageQueueWindow registers with a bus when made and
 * unregisters on Close or destruction. PostMessage queues from any thread; TakeMessage and
 * DispatchPending drain the queue; SendMessage runs the handler at once, but only when called on
 * the owner thread. Several tests count payloads made and destroyed, to show that each one is
 * freed whether it is delivered, refused or dropped at close.
 */
#include "platform/message_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/message_queue_window.h"
#include "platform/window_messages.h"

namespace orin {
namespace {

using namespace std::chrono_literals;

// Every test message uses this one id, so the tests tell messages apart by wParam, lParam and
// payload type.
constexpr uint32_t kTestMessage = kFirstAppMessage + 7;

// Counts how many payloads were made and destroyed.
struct PayloadCounter {
  // Atomic because payloads are made on poster threads and destroyed on the owner thread at the
  // same time, as in ClosingWhileOthersPostLosesNoPayload.
  std::atomic<int> made{0};
  std::atomic<int> destroyed{0};
};

// Bumps the counter in its constructor and destructor, so made == destroyed at the end of a test
// shows that no payload was leaked.
struct CountedPayload : Payload {
  explicit CountedPayload(PayloadCounter& c, int v = 0) : counter(c), value(v) { ++counter.made; }
  ~CountedPayload() override { ++counter.destroyed; }
  // Held by reference, so the counter must outlive every payload. Each test declares it before the
  // bus and the windows for that reason.
  PayloadCounter& counter;
  int value;
};

// Each call makes one counted payload, adding one to made, and hands its ownership to the returned
// message.
Message Counted(PayloadCounter& counter, intptr_t wParam = 0, intptr_t lParam = 0) {
  return Message{kTestMessage, wParam, lParam, std::make_unique<CountedPayload>(counter)};
}

TEST(MessageBus, FindsByClassWithoutCaseAndForgetsAfterUnregister) {
  CMessageBus bus;
  auto window = std::make_unique<CMessageQueueWindow>("__op3MainWnd__", bus);
  WindowHandle handle = window->handle();
  ASSERT_NE(handle, kNoWindow);
  EXPECT_EQ(bus.FindWindow("__op3MainWnd__"), handle);
  // The class lookup ignores case.
  EXPECT_EQ(bus.FindWindow("__OP3MAINWND__"), handle);
  EXPECT_EQ(bus.FindWindow("__OrinPlayerSetWnd__"), kNoWindow);
  EXPECT_TRUE(bus.IsWindow(handle));

  // Destroying the window unregisters it, so a later UnregisterWindow on the stale handle reports
  // false.
  window.reset();
  EXPECT_EQ(bus.FindWindow("__op3MainWnd__"), kNoWindow);
  EXPECT_FALSE(bus.IsWindow(handle));
  EXPECT_FALSE(bus.UnregisterWindow(handle));

  CMessageQueueWindow again("__op3MainWnd__", bus);
  // Because handles are not reused, a stale handle cannot reach a new window of the same class.
  EXPECT_NE(again.handle(), handle) << "a handle is never reused";
  EXPECT_EQ(bus.FindWindow("__op3MainWnd__"), again.handle());
  EXPECT_FALSE(bus.PostMessage(handle, kTestMessage)) << "an old handle misses the new window";
  EXPECT_EQ(again.PendingCount(), 0u);
}

TEST(MessageBus, FindGivesTheNewestWindowOfAClass) {
  CMessageBus bus;
  CMessageQueueWindow older("Cls", bus);
  auto newer = std::make_unique<CMessageQueueWindow>("cls", bus);
  // Both class names match "CLS" without case; the most recently registered window wins, and the
  // older one is found again once the newer is gone.
  EXPECT_EQ(bus.FindWindow("CLS"), newer->handle());
  newer.reset();
  EXPECT_EQ(bus.FindWindow("CLS"), older.handle());
}

TEST(MessageBus, PostedMessageArrivesWholeOnTheOwnerThread) {
  CMessageBus bus;
  CMessageQueueWindow window("w", bus);
  std::thread poster([&] {
    EXPECT_TRUE(
        bus.PostMessage(window.handle(), kTestMessage, -3, 1234567, std::make_unique<TextPayload>("北京 course")));
  });
  // Blocks for up to 10 s until the poster thread's message arrives. The join comes after, so the
  // poster's own expectation has been checked before the results are read.
  std::optional<Message> got = window.TakeMessage(10s);
  poster.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->id, kTestMessage);
  EXPECT_EQ(got->wParam, -3);
  EXPECT_EQ(got->lParam, 1234567);
  ASSERT_NE(PayloadAs<TextPayload>(*got), nullptr);
  EXPECT_EQ(PayloadAs<TextPayload>(*got)->text, "北京 course");
  // PayloadAs gives null when the payload is of another type.
  EXPECT_EQ(PayloadAs<CountedPayload>(*got), nullptr);
  // The message was taken whole, so the queue is now empty and yields nothing.
  EXPECT_FALSE(window.TakeMessage().has_value());
}

TEST(MessageBus, ManySendersKeepTheirOwnOrder) {
  CMessageBus bus;
  CMessageQueueWindow window("__op3MainWnd__", bus);
  constexpr int kSenders = 8;
  constexpr int kPerSender = 2000;

  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // Each sender finds the window by class name itself, as an outside client would.
    senders.emplace_back([&bus, s] {
      WindowHandle target = bus.FindWindow("__op3MainWnd__");
      for (int i = 0; i < kPerSender; ++i) {
        // wParam carries the sender's index and lParam its sequence number.
        EXPECT_TRUE(bus.PostMessage(target, kTestMessage, s, i));
      }
    });
  }
  // Drain while they post, as a UI thread would.
  std::vector<intptr_t> next(kSenders, 0);
  int received = 0;
  while (received < kSenders * kPerSender) {
    std::optional<Message> message = window.TakeMessage(10s);
    ASSERT_TRUE(message.has_value()) << "after " << received << " messages";
    ASSERT_GE(message->wParam, 0);
    ASSERT_LT(message->wParam, kSenders);
    // For example, once sender 3 has delivered 0 to 4, next[3] is 5 and the next message from
    // sender 3 must carry lParam 5.
    EXPECT_EQ(message->lParam, next[message->wParam]) << "sender " << message->wParam;
    next[message->wParam] = message->lParam + 1;
    ++received;
  }
  for (auto& sender : senders) sender.join();
  EXPECT_EQ(window.PendingCount(), 0u);
}

TEST(MessageBus, PayloadOfAMessageToAGoneWindowIsFreedAtOnce) {
  PayloadCounter counter;
  CMessageBus bus;
  WindowHandle handle;
  {
    CMessageQueueWindow window("w", bus);
    handle = window.handle();
  }
  // A post to the handle of a destroyed window fails and destroys its payload at once, so
  // destroyed is already 1.
  EXPECT_FALSE(bus.PostMessage(handle, Counted(counter)));
  EXPECT_EQ(counter.destroyed, 1);
  EXPECT_FALSE(bus.PostMessage(kNoWindow, Counted(counter)));
  // A null handle and a handle that was never issued fail the same way, bringing destroyed to 3.
  EXPECT_FALSE(bus.PostMessage(WindowHandle{987654}, Counted(counter)));
  EXPECT_EQ(counter.destroyed, 3);
}

TEST(MessageBus, QueuedPayloadsAreFreedWhenTheWindowCloses) {
  PayloadCounter counter;
  CMessageBus bus;
  auto window = std::make_unique<CMessageQueueWindow>("w", bus);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(bus.PostMessage(window->handle(), Counted(counter)));
  EXPECT_EQ(counter.destroyed, 0);

  // Close frees the payloads of the three queued messages before it returns.
  window->Close();
  EXPECT_EQ(counter.destroyed, 3);
  // After Close the handle refuses posts, and the fourth payload is freed at once.
  EXPECT_FALSE(bus.PostMessage(window->handle(), Counted(counter)));
  EXPECT_EQ(counter.destroyed, 4);

  auto second = std::make_unique<CMessageQueueWindow>("w", bus);
  ASSERT_TRUE(bus.PostMessage(second->handle(), Counted(counter)));
  ASSERT_TRUE(bus.PostMessage(second->handle(), Counted(counter)));
  // Destroying a window frees its queued payloads too: 3 dropped by Close, 1 refused and 2 dropped
  // here makes 6 made and 6 destroyed.
  second.reset();
  EXPECT_EQ(counter.destroyed, 6);
  EXPECT_EQ(counter.made, 6);
}

TEST(MessageBus, ClosingWhileOthersPostLosesNoPayload) {
  PayloadCounter counter;
  CMessageBus bus;
  for (int round = 0; round < 20; ++round) {
    auto window = std::make_unique<CMessageQueueWindow>("busy", bus);
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p) {
      // Once the window is gone, FindWindow gives kNoWindow, so every later post fails and frees
      // its payload at once.
      posters.emplace_back([&] {
        while (!stop) bus.PostMessage(bus.FindWindow("busy"), Counted(counter));
      });
    }
    for (int taken = 0; taken < 50;) {
      if (window->TakeMessage(10s)) ++taken;
    }
    window.reset();  // closes with messages still queued and posters still posting
    stop = true;
    for (auto& poster : posters) poster.join();
  }
  EXPECT_GT(counter.made, 0);
  // Equal counts after 20 rounds show that no payload is lost when a post races the close.
  EXPECT_EQ(counter.destroyed.load(), counter.made.load());
}

TEST(MessageBus, SendCallsTheHandlerOnlyOnTheOwnerThread) {
  PayloadCounter counter;
  CMessageBus bus;
  CMessageQueueWindow window("w", bus);
  int calls = 0;
  // Doubles wParam: Counted(counter, 21) puts 21 in wParam, so the result is 42.
  window.SetHandler([&](Message& message) -> intptr_t {
    ++calls;
    return message.wParam * 2;
  });

  intptr_t result = 0;
  EXPECT_TRUE(bus.SendMessage(window.handle(), Counted(counter, 21), &result));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(counter.destroyed, 1) << "the sent message dies after its handler";

  std::thread other([&] {
    intptr_t ignored = 7;
    // From a thread other than the owner, SendMessage fails and leaves the result untouched at 7.
    // It does not queue the message, but it still frees the payload.
    EXPECT_FALSE(bus.SendMessage(window.handle(), Counted(counter, 1), &ignored));
    EXPECT_EQ(ignored, 7);
  });
  other.join();
  EXPECT_EQ(calls, 1) << "another thread must post instead";
  EXPECT_EQ(counter.destroyed, 2);
  EXPECT_EQ(window.PendingCount(), 0u);
}

TEST(MessageBus, HandlerMayCloseItsWindowDuringSend) {
  CMessageBus bus;
  CMessageQueueWindow window("w", bus);
  window.SetHandler([&](Message& message) -> intptr_t {
    // Closing the window inside SendMessage also drops the message posted earlier, so nothing is
    // pending afterwards.
    if (message.id == WM_CLOSE) window.Close();
    return 1;
  });
  ASSERT_TRUE(bus.PostMessage(window.handle(), kTestMessage));
  EXPECT_TRUE(bus.SendMessage(window.handle(), Message{WM_CLOSE}));
  EXPECT_FALSE(bus.IsWindow(window.handle()));
  EXPECT_EQ(window.PendingCount(), 0u);
  // The closed window's handle no longer takes a send.
  EXPECT_FALSE(bus.SendMessage(window.handle(), Message{WM_CLOSE}));
}

TEST(MessageBus, DispatchPendingRunsTheHandlerInOrder) {
  CMessageBus bus;
  CMessageQueueWindow window("w", bus);
  std::vector<intptr_t> seen;
  window.SetHandler([&](Message& message) -> intptr_t {
    seen.push_back(message.lParam);
    // A handler that posts to its own window sees that message in the same round.
    if (message.lParam == 1) bus.PostMessage(window.handle(), kTestMessage, 0, 9);
    return 0;
  });
  for (intptr_t i = 0; i < 3; ++i) bus.PostMessage(window.handle(), kTestMessage, 0, i);
  // The three posted messages plus the one the handler posts while handling lParam 1 make 4,
  // handled in the order 0, 1, 2, 9.
  EXPECT_EQ(window.DispatchPending(), 4u);
  EXPECT_EQ(seen, (std::vector<intptr_t>{0, 1, 2, 9}));
}

TEST(MessageBus, ProcessWideBusServesTheFreeFunctions) {
  // Made without a bus, the window registers on the process-wide bus that the free FindWindow,
  // IsWindow and PostMessage use.
  CMessageQueueWindow window("__OrinPlayerFlashWnd__");
  WindowHandle found = FindWindow("__OrinPlayerFlashWnd__");
  ASSERT_EQ(found, window.handle());
  EXPECT_TRUE(IsWindow(found));
  EXPECT_TRUE(PostMessage(found, kFirstAppMessage + 1, 0, 0, std::make_unique<TextPayload>("Flash/black.swf")));
  std::optional<Message> got = window.TakeMessage();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(PayloadAs<TextPayload>(*got)->text, "Flash/black.swf");
  // Close unregisters the class, so the free FindWindow no longer finds it.
  window.Close();
  EXPECT_EQ(FindWindow("__OrinPlayerFlashWnd__"), kNoWindow);
}

}  // namespace
}  // namespace orin
