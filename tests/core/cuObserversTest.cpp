#include "cuObservers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A client that records its calls; each instance can be told what to do while it is being called.
class TProbe {
public:
  TProbe(std::string *log, char name) : Log(log), Name(name) {}
  std::string *Log;
  char Name;
  std::function<void()> OnCall;
  void Called() {
    *Log += Name;
    if (OnCall)
      OnCall();
  }
};

void Notify(TObservers<TProbe> &subject) {
  subject.Notify([](TProbe &probe) { probe.Called(); });
}

TEST(Observers, NotifiesNewestFirstAndSurvivesChangesDuringTheWalk) {
  std::string log;
  TObservers<TProbe> subject;
  TProbe a{&log, 'a'}, b{&log, 'b'}, c{&log, 'c'}, d{&log, 'd'};
  subject.Add(a);
  subject.Add(b);
  subject.Add(c);
  Notify(subject);
  EXPECT_EQ(log, "cba");

  // c removes itself: b and a are still called, each once.
  log.clear();
  c.OnCall = [&] { subject.Remove(c); };
  Notify(subject);
  EXPECT_EQ(log, "cba");
  EXPECT_FALSE(subject.Contains(c));

  // b removes d, which was already called, and adds c anew: nothing runs twice, the added client
  // does not run, and a still runs.
  log.clear();
  subject.Add(d);
  b.OnCall = [&] {
    subject.Remove(d);
    subject.Add(c);
  };
  c.OnCall = nullptr;
  Notify(subject);
  EXPECT_EQ(log, "dba");
}

TEST(Observers, RemovingAnAlreadyCalledClientReadsNothingPastTheEnd) {
  std::string log;
  TObservers<TProbe> subject;
  TProbe a{&log, 'a'}, b{&log, 'b'}, c{&log, 'c'};
  subject.Add(a);
  subject.Add(b);
  subject.Add(c);
  // When b runs it removes c, called before it: the walk goes on with a, nobody runs twice.
  b.OnCall = [&] { subject.Remove(c); };
  Notify(subject);
  EXPECT_EQ(log, "cba");
  EXPECT_EQ(subject.Count(), 2);

  // When b removes itself and the pair called before it, the walk has no place left to go on from and
  // ends: nothing is read past the end of the shortened array.
  log.clear();
  subject.Add(c);
  b.OnCall = [&] {
    subject.Remove(c);
    subject.Remove(b);
  };
  Notify(subject);
  EXPECT_EQ(log, "cb");
  EXPECT_EQ(subject.Count(), 1);
}

TEST(Observers, AClientAddedTwiceIsCalledTwiceAndRemovedOnce) {
  std::string log;
  TObservers<TProbe> subject;
  TProbe a{&log, 'a'};
  subject.Add(a);
  subject.Add(a);
  Notify(subject);
  EXPECT_EQ(log, "aa");
  subject.Remove(a);
  log.clear();
  Notify(subject);
  EXPECT_EQ(log, "a");
}

}  // namespace
