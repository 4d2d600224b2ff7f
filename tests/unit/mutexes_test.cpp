// Tests of what a run makes of the machine's named mutexes: the host's
// looks held to what Windows answered under Wine
// (tests/data/mutex_look.txt), and how a run turns a look into a standing.

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apply/mutexes.h"
#include "platform/platform.h"
#include "tests/unit/host_test.h"
#include "tests/unit/recording.h"

namespace {

using host::kNever;
using host::Maker;
using platform::MutexLook;

// Every owner: the recorder waited whatever the owner.
constexpr std::uint32_t kAnyOwner = 0xFFFFFFFF;

// How another program made the recorder's mutex of that name, in the
// host's terms.
struct MadeAs {
  const char* name;
  bool made;
  std::uint32_t heldForMs;
  Maker maker;
  bool abandons;
  // Wine runs every program as an administrator, and there rights for
  // SYSTEM alone shut it out; here the administrators' rights shut out an
  // unelevated program.
  bool elevated;
};
const MadeAs kSetups[] = {
    {"missing", false, 0, Maker::kNobody, false, true},
    {"nobody_held", true, kNever, Maker::kNobody, false, true},
    {"nobody_free", true, 0, Maker::kNobody, false, true},
    {"nobody_abandoned", true, 0, Maker::kNobody, true, true},
    {"nobody_released_in_wait", true, 300, Maker::kNobody, false, true},
    {"nobody_abandoned_in_wait", true, 300, Maker::kNobody, true, true},
    {"nobody_held_past_wait", true, kNever, Maker::kNobody, false, true},
    {"user_held", true, kNever, Maker::kUser, false, true},
    {"administrators_held", true, kNever, Maker::kAdministrators, false, true},
    {"system_only", true, kNever, Maker::kAdministrators, false, false},
};

const MadeAs* SetupNamed(const std::string& name) {
  for (const MadeAs& s : kSetups) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// The owner that a recorded SID stands for.
platform::ObjectOwner OwnerNamed(const std::string& sid) {
  if (sid == "none") return platform::ObjectOwner::kNone;
  if (sid == "S-1-5-18") return platform::ObjectOwner::kSystem;
  if (sid == "S-1-5-32-544") return platform::ObjectOwner::kAdministrators;
  return platform::ObjectOwner::kOther;
}

// Each recorded look, asked of the host: LookAtMutex for a wait of 0 ms,
// WaitForMutex for a longer one, on a mutex made as the recorder made it.
TEST(MutexesTest, TheHostsMutexesAnswerAsWineRecorded) {
  std::vector<std::string> lines = RecordedLines("mutex_look.txt");
  ASSERT_TRUE(TakeDone(&lines)) << "the recording is cut short";
  ASSERT_EQ(lines.size(), std::size(kSetups)) << "a setup for every line";
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    const MadeAs* setup = SetupNamed(name);
    ASSERT_NE(setup, nullptr) << "no setup for " << name;
    host::Reset();
    host::SetElevated(setup->elevated);
    const std::u16string mutex =
        u"Global\\PatchLauncherLook." + host::FromUtf8(name);
    if (setup->made) {
      host::HoldMutex(mutex, setup->heldForMs, setup->maker, 0,
                      setup->abandons);
    }
    long open = -1;
    ASSERT_TRUE(words >> word &&
                std::sscanf(word.c_str(), "open=%ld", &open) == 1);
    std::string owner;
    bool first = true;
    while (words >> word) {
      if (word.rfind("owner=", 0) == 0) {
        owner = word.substr(6);
        continue;
      }
      unsigned long ms = 0, wait = 0;
      ASSERT_EQ(std::sscanf(word.c_str(), "wait%lu=%lu", &ms, &wait), 2);
      const MutexLook look =
          ms == 0 ? platform::LookAtMutex(mutex.c_str(), kAnyOwner)
                  : platform::WaitForMutex(mutex.c_str(), kAnyOwner,
                                           static_cast<std::uint32_t>(ms));
      EXPECT_EQ(look.openError, open);
      EXPECT_EQ(look.owner, OwnerNamed(owner));
      EXPECT_TRUE(look.waited);
      EXPECT_EQ(look.wait, wait) << "wait " << (first ? 1 : 2);
      first = false;
    }
    if (open != 0) {
      const MutexLook look = platform::LookAtMutex(mutex.c_str(), kAnyOwner);
      EXPECT_EQ(look.openError, open);
      EXPECT_FALSE(look.waited);
    }
  }
}

// A look turned into a standing, for Windows Installer's makers and the
// run lock's: the owner decides whether a hold counts, the wait whether
// it is held.
TEST(MutexesTest, ALookSaysHowTheMutexStands) {
  using platform::ObjectOwner;
  auto look = [](long open, ObjectOwner owner, bool waited,
                 std::uint32_t wait) {
    MutexLook l;
    l.openError = open;
    l.owner = owner;
    l.waited = waited;
    l.wait = wait;
    return l;
  };
  const struct {
    const char* what;
    MutexLook look;
    std::uint32_t counted;
    MutexStanding standing;
  } kCases[] = {
      {"none of that name", look(2, ObjectOwner::kUnread, false, 0),
       kInstallerMakers, MutexStanding::kFree},
      {"its rights shut this program out",
       look(5, ObjectOwner::kUnread, false, 0), kInstallerMakers,
       MutexStanding::kUnknown},
      {"another kind of object of that name",
       look(6, ObjectOwner::kUnread, false, 0), kRunLockMakers,
       MutexStanding::kUnknown},
      {"held, no owner, for Windows Installer",
       look(0, ObjectOwner::kNone, true, platform::kWaitTimeout),
       kInstallerMakers, MutexStanding::kHeld},
      {"held, no owner, as the run lock", look(0, ObjectOwner::kNone, false, 0),
       kRunLockMakers, MutexStanding::kNotCounted},
      {"held by a user's program", look(0, ObjectOwner::kOther, false, 0),
       kInstallerMakers, MutexStanding::kNotCounted},
      {"held by this account, as the run lock",
       look(0, ObjectOwner::kOwnDefault, true, platform::kWaitTimeout),
       kRunLockMakers, MutexStanding::kHeld},
      {"held by this account, for Windows Installer",
       look(0, ObjectOwner::kOwnDefault, false, 0), kInstallerMakers,
       MutexStanding::kNotCounted},
      {"its owner unread", look(0, ObjectOwner::kUnread, false, 0),
       kRunLockMakers, MutexStanding::kNotCounted},
      {"free", look(0, ObjectOwner::kSystem, true, platform::kWaitObject0),
       kInstallerMakers, MutexStanding::kFree},
      {"abandoned: its holder ended",
       look(0, ObjectOwner::kAdministrators, true, platform::kWaitAbandoned),
       kRunLockMakers, MutexStanding::kFree},
      {"the wait failed",
       look(0, ObjectOwner::kAdministrators, true, 0xFFFFFFFF),
       kInstallerMakers, MutexStanding::kUnknown},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(StandingOf(c.look, c.counted), c.standing) << c.what;
  }
}

}  // namespace
