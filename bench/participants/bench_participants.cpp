// GUI-thread cost of the participant panel in a large meeting: a whole room
// joining at once (1,000 and 5,000 participants, in departments), rounds of
// 1,000 media changes, the same changes in the larger room (the per-event cost must not
// grow with the room), a search, and the memory the trees take.
//
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_participants [ROOM_SIZE...]
// (1000 5000 unless told; one size at a time suits a profiler, e.g.
// valgrind --tool=callgrind --toggle-collect='CDlgUserList::UpdateUser*').
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Common/ConfigManger.h"
#include "Common/Fonts.h"
#include "Common/SkinStyle.h"
#include "components/cs/CsRecords.h"
#include "participants/DlgUserList.h"

namespace {

constexpr unsigned kRounds = 7;

long RssKb() {
  QFile f("/proc/self/statm");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

ST_USER_ITEM_DEPT Record(int i) {
  ST_USER_ITEM_DEPT r{};
  r.wUserID = static_cast<WORD>(8 * (i + 2));
  const std::u16string name = u"Participant " + QString::number(i).toStdU16String();
  std::memcpy(r.szName, name.data(), std::min<size_t>(name.size(), 31) * 2);
  r.byRole = i % 50 == 0 ? 0 : 1;
  r.nDeptID = 11 + i % 20;  // already the tree key
  r.bySpeakState = i % 97 == 0 ? 1 : 0;
  r.byAudioState = 1;
  r.byChannelMask = 1;
  r.byChannelCount = 1;
  return r;
}

struct Room {
  explicit Room(QWidget* host) : panel(new CDlgUserList(host)) {
    panel->Create(host);
    panel->setGeometry(0, 0, 320, 900);
    panel->ShowPanel(SW_SHOW);
    panel->SetMyUserID(8, static_cast<XConfManager*>(nullptr));
    for (int d = 0; d < 20; ++d) {
      ST_TREE_DEPT_ITEM item;
      item.nKey = 11 + d;
      CopyTreeName(item.szName, "Department " + QString::number(d));
      panel->AddDepartment(&item);
    }
    Settle();
  }
  ~Room() { delete panel; }
  CDlgUserList* panel;
};

// Milliseconds of GUI-thread work for n joins, painted once.
double Join(Room& room, int n) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    ST_USER_ITEM_DEPT r = Record(i);
    room.panel->AddUser(&r);
  }
  room.panel->SetUserCount(n);
  Settle();
  room.panel->GetDepartmentTree()->viewport()->repaint();
  return t.nsecsElapsed() / 1e6;
}

// Microseconds per media change (record update plus a broadcast mark), painted once.
double MediaChanges(Room& room, int roomSize, int changes, unsigned seed = 7) {
  std::mt19937 rng(seed);
  QElapsedTimer t;
  t.start();
  for (int k = 0; k < changes; ++k) {
    const int i = static_cast<int>(rng() % static_cast<unsigned>(roomSize));
    ST_USER_ITEM_DEPT r = Record(i);
    r.byChannelMask = static_cast<BYTE>(1 + k % 3);
    r.byChannelCount = r.byChannelMask == 3 ? 2 : 1;
    room.panel->UpdateUser(&r);
    room.panel->SetUserVideoBroadcast(r.wUserID, k % 2 == 0);
  }
  Settle();
  room.panel->GetDepartmentTree()->viewport()->repaint();
  return t.nsecsElapsed() / 1e3 / changes;
}

double Search(Room& room, const QString& text) {
  QElapsedTimer t;
  t.start();
  room.panel->GetDepartmentTree()->Model().SearchUsers(text);
  room.panel->GetSearchResultTree()->viewport()->repaint();
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  g_fExchangePW = 1.0;
  CreateDefaultFonts(1.0);
  g_ConfigManger.Init(QStringLiteral(KZ_BINARY_DIR "/bin"));
  g_ConfigManger.LoadLanguage();
  g_ConfigManger.LoadSkin();
  QWidget host;
  host.resize(320, 900);
  host.show();
  Settle();

  {
    // Fonts, pictures and the first panel are made once; they are not part of
    // what a room costs.
    Room warmUp(&host);
    Join(warmUp, 200);
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    if (const int n = std::atoi(argv[i]); n > 0 && n <= 8000) sizes.push_back(n);  // user ids are 16 bits
  if (sizes.empty()) sizes = {1000, 5000};
  std::printf("participant panel, GUI thread (offscreen, scale 1)\n");
  for (int n : sizes) {
    long before = 0;
    double joinMs = 0;
    double perChange = 0, fastest = 0;
    double searchMs = 0;
    long after = 0;
    {
      Room room(&host);
      before = RssKb();
      joinMs = Join(room, n);
      after = RssKb();
      // Rounds of 1000 changes; the median and the fastest, so that a burst
      // of load on a shared machine does not pass for a cost of the room.
      std::vector<double> rounds;
      for (unsigned r = 0; r < kRounds; ++r) rounds.push_back(MediaChanges(room, n, 1000, 7 + r));
      std::sort(rounds.begin(), rounds.end());
      perChange = rounds[rounds.size() / 2];
      fastest = rounds.front();
      searchMs = Search(room, "1");
    }
    std::printf("%5d joining at once: %8.1f ms  (%5.1f us each)\n", n, joinMs, joinMs * 1000 / n);
    std::printf("%5d-room, 1000 media changes: %6.2f us per change (median of %u rounds; fastest %.2f)\n", n,
                perChange, kRounds, fastest);
    std::printf("%5d-room, name search \"1\": %6.1f ms\n", n, searchMs);
    std::printf("%5d-room, memory of the panel's trees: %ld KiB (%.0f bytes per participant)\n", n,
                after - before, (after - before) * 1024.0 / n);
  }
  return 0;
}
