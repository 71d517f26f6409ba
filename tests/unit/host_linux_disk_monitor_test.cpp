// The Linux host's disk monitor on the fake platform, fed mountinfo and
// diskstats in the kernel's layouts: which mounts are disks, the columns
// from two readings, counters that go down, disks that come and go, failed
// reads and the schedule of its samples.
#include "host/linux_disk_monitor.h"

#include <map>

#include "host/procfs.h"
#include "support/monitor_support.h"

namespace orvex {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A host's mounts: pseudo and network file systems among the disks, a
// btrfs whose mount shows an anonymous device, a blank in a mount point.
const std::string kMounts =
    "22 28 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 28 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw\n"
    "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "30 28 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw,fmask=0077,dmask=0077\n"
    "31 28 0:45 / /home rw,relatime shared:3 - btrfs /dev/nvme0n1p1 rw,ssd,subvolid=5,subvol=/\n"
    "40 28 0:30 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,size=1631144k,mode=755\n"
    "45 28 0:50 / /mnt/nfs rw,relatime - nfs4 server:/export rw,vers=4.2\n"
    "47 28 8:17 / /mnt/my\\040disk rw,relatime - xfs /dev/sdb1 rw\n";

// The eleven fields a monitor reads; the kernel's later ones follow.
using Fields = std::array<unsigned long long, kDiskstatsFields>;

std::string disk_line(unsigned major, unsigned minor, const std::string& name, const Fields& f) {
  std::string line = format("%4u %7u %s", major, minor, name.c_str());
  for (unsigned long long v : f) line += format(" %llu", v);
  return line + " 0 0 0 0 2011 312\n";
}

struct Devices {
  Fields sda1, sda2, nvme, sdb1;
};

std::string diskstats(const Devices& d) {
  return disk_line(7, 0, "loop0", {55, 0, 2162, 13, 0, 0, 0, 0, 0, 40, 13}) +
         disk_line(8, 0, "sda", {12050, 3102, 1089256, 8221, 40612, 33125, 2618000, 61234, 0, 48230, 69455}) +
         disk_line(8, 1, "sda1", d.sda1) + disk_line(8, 2, "sda2", d.sda2) +
         disk_line(259, 0, "nvme0n1", d.nvme) + disk_line(259, 1, "nvme0n1p1", d.nvme) +
         disk_line(8, 17, "sdb1", d.sdb1);
}

const Fields kSda2 = {50000, 10, 4000000, 90000, 70000, 20, 3000000, 80000, 1, 60000, 170000};
// Over 10 s: 1000 reads of 20480 sectors in 5000 ms, 500 writes of 4096 in
// 3000 ms, 4000 ms busy, 9000 ms waited.
const Fields kSda2Next = {51000, 10, 4020480, 95000, 70500, 20, 3004096, 83000, 0, 64000, 179000};
const Fields kQuiet = {100, 0, 800, 50, 10, 0, 80, 5, 0, 60, 55};

const std::vector<std::string> kHeadings = {"aQL", "aRQL", "aWQL", "aS/x", "aS/Rd", "aS/Wr",
                                            "xfr/s", "r/s", "w/s", "KB/s", "rKB/s", "wKB/s",
                                            "aKB/x", "aKB/r", "aKB/w", "%busy"};
const std::string kHeader =
    "                aQL     aRQL    aWQL    aS/x    aS/Rd   aS/Wr   xfr/s   r/s     w/s     "
    "KB/s    rKB/s   wKB/s   aKB/x   aKB/r   aKB/w   %busy   ";
const std::string kQuietCells =
    "     0.0     0.0     0.0  0.0000  0.0000  0.0000       0       0       0"
    "       0       0       0       0       0       0       0";
const std::string kBlank(8, ' ');

std::string quiet_line(const std::string& instance, const std::string& label) {
  return format("%8s %s", instance.c_str(), label.c_str()) + kQuietCells;
}

class LinuxDiskMonitorTest : public ::testing::Test {
 protected:
  LinuxDiskMonitorTest() {
    settings_to_set().samples = 2;
    settings_to_set().sample_interval = 10;
    worker_ = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
  }
  FakePlatform& fake() { return scope_.fake(); }
  test::Streams run() {
    return test::captured([&] { run_linux_disk_monitor(*worker_, fake()); });
  }
  // What follows the legend.
  std::vector<std::string> samples() {
    std::vector<std::string> all = test::monitor_lines(fake());
    EXPECT_GE(all.size(), kHeadings.size());
    if (all.size() < kHeadings.size()) return {};
    for (std::size_t c = 0; c < kHeadings.size(); ++c) {
      EXPECT_EQ(all[c].rfind(kHeadings[c] + " \t== diskstats ", 0), 0u) << all[c];
    }
    return {all.begin() + static_cast<long>(kHeadings.size()), all.end()};
  }

  FakePlatformScope scope_;
  std::shared_ptr<BackgroundWorker> worker_;
};

// The disks are the mounts whose device diskstats counts, in mount order,
// each named by its mount point as the file spells it.
TEST_F(LinuxDiskMonitorTest, ColumnsFromTwoReadingsForEveryMountedDisk) {
  fake().system_files[kProcMountinfo] = {kMounts};
  fake().system_files[kProcDiskstats] = {diskstats({kQuiet, kSda2, kQuiet, kQuiet}),
                                         diskstats({kQuiet, kSda2Next, kQuiet, kQuiet})};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  const std::string root_cells =
      "     0.9     0.5     0.3  0.0053  0.0050  0.0060     150     100      50"
      "    1228    1024     204       8      10       4      40";
  EXPECT_THAT(samples(),
              ElementsAre(kHeader, "       / 0s" + root_cells, quiet_line("/boot/efi", "0s"),
                          quiet_line("/home", "0s"), quiet_line("/mnt/my\\040disk", "0s"),
                          kHeader, "       / 10s" + kQuietCells, quiet_line("/boot/efi", "10s"),
                          quiet_line("/home", "10s"), quiet_line("/mnt/my\\040disk", "10s")));
}

// A field that goes down empties the cells that need it, for that interval
// only: a device re-attached (every field from 0 again), or one counter
// that wrapped while the rest went on.
TEST_F(LinuxDiskMonitorTest, CounterThatGoesDownLeavesItsCellsEmpty) {
  Fields reattached = {10, 0, 80, 5, 0, 0, 0, 0, 0, 4, 5};
  Fields after_reattach = reattached;
  after_reattach[kReads] += 100;
  Fields wrapped = kSda2Next;
  wrapped[kMsWriting] = 7;
  struct Case {
    const char* what;
    Fields down, after;
    std::string first_cells;
  };
  const Case cases[] = {
      {"re-attached", reattached, after_reattach,
       kBlank + kBlank + kBlank + kBlank + kBlank + kBlank + kBlank + kBlank + kBlank + kBlank +
           kBlank + kBlank + kBlank + kBlank + kBlank + kBlank},
      {"one wrapped", wrapped, wrapped,
       "     0.9     0.5" + kBlank + kBlank + "  0.0050" + kBlank +
           "     150     100      50    1228    1024     204       8      10       4      40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatformScope scope;
    settings_to_set().samples = 2;
    settings_to_set().sample_interval = 10;
    scope.fake().system_files[kProcMountinfo] = {kMounts};
    scope.fake().system_files[kProcDiskstats] = {diskstats({kQuiet, kSda2, kQuiet, kQuiet}),
                                                 diskstats({kQuiet, c.down, kQuiet, kQuiet}),
                                                 diskstats({kQuiet, c.after, kQuiet, kQuiet})};
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
    test::captured([&] { run_linux_disk_monitor(*worker, scope.fake()); });
    std::vector<std::string> all = test::monitor_lines(scope.fake());
    ASSERT_EQ(all.size(), 16u + 2 * 5);
    EXPECT_EQ(all[17], "       / 0s" + c.first_cells);
    // Measured from the lower reading: nothing went down since.
    EXPECT_EQ(all[22].find(kBlank, 12), std::string::npos) << all[22];
    EXPECT_EQ(all[18], quiet_line("/boot/efi", "0s"));
  }
}

// A disk mounted during the run has its baseline at the sample it appears
// in and its first line at the next; one unmounted, or whose device goes,
// has no more lines; a mount point on another device starts again.
TEST_F(LinuxDiskMonitorTest, DisksThatAppearStartAtTheirNextSampleAndThoseThatGoStop) {
  settings_to_set().samples = 4;
  const std::string root = "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
  const std::string efi = "30 28 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw\n";
  const std::string usb = "52 28 8:33 / /mnt/usb rw,relatime - vfat /dev/sdc1 rw\n";
  const std::string usb_elsewhere = "53 28 8:49 / /mnt/usb rw,relatime - vfat /dev/sdd1 rw\n";
  const std::string stats = diskstats({kQuiet, kQuiet, kQuiet, kQuiet});
  const std::string sdc1 = disk_line(8, 33, "sdc1", kQuiet);
  const std::string sdd1 = disk_line(8, 49, "sdd1", kQuiet);
  fake().system_files[kProcMountinfo] = {root + efi, root + efi + usb, root + efi + usb,
                                         root + usb_elsewhere, root + usb_elsewhere};
  fake().system_files[kProcDiskstats] = {stats, stats + sdc1, stats + sdc1, stats + sdd1,
                                         stats + sdd1};
  test::Streams s = run();
  EXPECT_EQ(s.out + s.err, "");
  EXPECT_THAT(samples(),
              ElementsAre(kHeader, quiet_line("/", "0s"), quiet_line("/boot/efi", "0s"),
                          kHeader, quiet_line("/", "10s"), quiet_line("/boot/efi", "10s"),
                          quiet_line("/mnt/usb", "10s"),
                          kHeader, quiet_line("/", "20s"),
                          kHeader, quiet_line("/", "30s"), quiet_line("/mnt/usb", "30s")));
}

// Tables that cannot be read at the start leave no table; later, the last
// lines repeat and the next reading spans both intervals.
TEST_F(LinuxDiskMonitorTest, UnreadableTablesAtTheStartLeaveNoTable) {
  struct Case {
    std::map<std::string, std::vector<std::optional<std::string>>> files;
    std::string message;
  };
  const Case cases[] = {
      {{{kProcDiskstats, {diskstats({kQuiet, kQuiet, kQuiet, kQuiet})}}},
       "Perfmon: Unable to read /proc/self/mountinfo\n"},
      {{{kProcMountinfo, {kMounts}}, {kProcDiskstats, {std::nullopt}}},
       "Perfmon: Unable to read /proc/diskstats\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakePlatformScope scope;
    settings_to_set().samples = 2;
    scope.fake().system_files = c.files;
    auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
    test::Streams s = test::captured([&] { run_linux_disk_monitor(*worker, scope.fake()); });
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, c.message);
    EXPECT_THAT(scope.fake().interpreted, IsEmpty());
  }
}

TEST_F(LinuxDiskMonitorTest, FailedReadRepeatsTheLinesAndTheNextSpansBoth) {
  settings_to_set().samples = 3;
  const std::string root = "28 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
  Fields third = kSda2Next;
  third[kReads] += 1000;
  fake().system_files[kProcMountinfo] = {root};
  fake().system_files[kProcDiskstats] = {diskstats({kQuiet, kSda2, kQuiet, kQuiet}),
                                         diskstats({kQuiet, kSda2Next, kQuiet, kQuiet}),
                                         std::nullopt,
                                         diskstats({kQuiet, third, kQuiet, kQuiet})};
  run();
  std::vector<std::string> lines = samples();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3].substr(12), lines[1].substr(11));
  // 1000 reads over the 20 s since the last good reading.
  EXPECT_EQ(lines[5].substr(12 + 7 * 8, 8), "      50");
}

// A header before each sample; each sample's lines on their deadline.
TEST(LinuxDiskMonitorSchedule, SamplesFallDueOnTheirAbsoluteDeadlines) {
  FakePlatformScope scope;
  FakePlatform& fake = scope.fake();
  test::settings_after({"-t", "1"});
  fake.system_files[kProcMountinfo] = {kMounts};
  fake.system_files[kProcDiskstats] = {diskstats({kQuiet, kQuiet, kQuiet, kQuiet})};
  std::vector<std::pair<std::string, long long>> root_lines;
  fake.interpreter_script = [&](const std::string& line) {
    if (line.rfind("echo        / ", 0) == 0) root_lines.emplace_back(line, fake.monotonic_ms());
    fake.sleep_ms(50);
    return 0;
  };
  long long baseline = fake.monotonic_ms();
  auto worker = test::worker_for(nullptr, test::kMonitorFile, "ldisk");
  test::captured([&] { run_linux_disk_monitor(*worker, fake); });
  ASSERT_EQ(root_lines.size(), 58u);
  for (std::size_t i = 0; i < root_lines.size(); ++i) {
    EXPECT_EQ(root_lines[i].first.rfind("echo        / " + std::to_string(i) + "s ", 0), 0u);
    EXPECT_EQ(root_lines[i].second - baseline, 1000LL * (i + 1)) << i;
  }
}

// The kernel's layouts as they vary: mountinfo with no optional fields and
// with several; diskstats of an old kernel (eleven fields), of a new one
// (seventeen), and the old partition form (four), which no monitor can use.
TEST(Procfs, LayoutsAcrossKernels) {
  std::vector<MountEntry> mounts = parse_mountinfo(
      "28 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
      "29 28 253:0 / /var rw shared:4 master:1 propagate_from:1 - xfs /dev/mapper/vg-var rw\n"
      "garbage\n");
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[1].major, 253u);
  EXPECT_EQ(mounts[1].mount_point, "/var");
  EXPECT_EQ(mounts[1].source, "/dev/mapper/vg-var");

  std::vector<DiskCounters> disks = parse_diskstats(
      "   8       0 sda 1 2 3 4 5 6 7 8 9 10 11\n"
      "   8       1 sda1 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"
      "   3       1 hda1 100 200 300 400\n");
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[1].name, "sda1");
  EXPECT_EQ(disks[1].fields[kWeightedMs], 11u);

  std::optional<ProcStat> stat = parse_proc_stat("cpu  1 2 3 4\nintr 99 1 2\n");
  ASSERT_TRUE(stat.has_value());
  EXPECT_EQ(stat->cpu.size(), 4u);
  EXPECT_EQ(stat->interrupts, 99u);
  EXPECT_FALSE(stat->procs_running.has_value());
  EXPECT_FALSE(parse_proc_stat("cpu  1 2 3\n").has_value());
  EXPECT_EQ(parse_meminfo_kb("MemAvailableX: 5 kB\nMemAvailable: 7 kB\n", "MemAvailable"), 7u);
}

}  // namespace
}  // namespace orvex
