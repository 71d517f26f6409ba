# A synthetic report for the viewer's benchmarks: about MEGABYTES of
# sampled rows, a controller per 20 MB, each with a wide sysstat file.
#
#   python3 bench/view_report.py PATH MEGABYTES
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
per_controller = 20 << 20
controllers = max(1, (megabytes << 20) // per_controller)
out = open(path, "w", newline="\r\n")
out.write("*------------- Orvex v7.33_p1 -------------*\n"
          "SOURCE_HOST_NAME,    WINHOST\nSAMPLE_INTERVAL,    1\nITERATIONS,          default,    \"1\"\n")
for c in range(controllers):
    out.write("FILEROS,\tc%d,\tVALDOS7.2.3\n" % c)
head = ("  CPU    NFS   CIFS   HTTP    Net kB/s     Disk kB/s    Tape kB/s  Cache  Cache  CP   Disk\n"
        "                             in    out    read  write  read write    age    hit time  util\n")
block = "".join(" %2d%%  %5d  %5d  %5d  %5d  %5d  %6d %6d  %4d %5d  %5d   %3d%%  %2d%%  %2d%%\n"
                % (i % 90, 2000 + i, 300 + i % 50, i % 7, 4000 + i, 5000 - i, 100000 + i, 20000 + i,
                   i % 3, i % 5, 3 + i % 9, 90 + i % 9, i % 60, 10 + i % 80) for i in range(1000))
rows_per_controller = per_controller // len(block)
for c in range(controllers):
    out.write("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c%d\n" % c)
    out.write("=-=-=-=-=-= PERF c%d POSTSTATS =-=-=-=-=-= type ...\\c%d\\sysstat.out\n" % (c, c))
    out.write("Begin: Tue Dec 22 11:00:00 GMT 2026 \n")
    out.write(head)
    for _ in range(rows_per_controller):
        out.write(block)
    out.write("Begin: Tue Dec 22 19:00:00 GMT 2026 \n\nEXE-TIME of: type x : 0 seconds\n")
out.write("=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\n"
          "=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 28800 seconds\n")
