# Reference for the stats dump reformatter: the same line rules in awk, the
# benchmark's yardstick for speed and, byte for byte, for the output.
#   mawk -v name=c1 -v stop=1000000303 -v elapsed=303 \
#        -v stamp="Sun Sep 09 01:51:43 GMT 2001" -f stats_reformat.awk DUMP
# CR LF reads as LF. Assumes the dump ends in a line end (awk cannot tell a
# last line without one).

# The ':'-tokens of s (empty pieces skipped, as a tokeniser does) into t.
function tokens(s, t,    p, n, i, k) {
  n = split(s, p, ":")
  k = 0
  for (i = 1; i <= n; i++) if (p[i] != "") t[++k] = p[i]
  return k
}

function first_token(s,    i) {
  while (substr(s, 1, 1) == ":") s = substr(s, 2)
  i = index(s, ":")
  return i ? substr(s, 1, i - 1) : s
}

function head(o,    label) {
  label = o == "nfsv3" ? "orvex_nfs" : o == "volume" ? "orvex_vol" : "orvex_" o
  printf "\nORVEX_EPOCH: %d\n\n=-=-=-=-=-= PERF %s POSTSTATS =-=-=-=-=-= stats stop -I %s\nTIME: %s\n%s", \
         stop, name, label, stamp, delta
}

BEGIN {
  if (name == "") name = "c1"
  if (stop == "") stop = 1000000303
  if (elapsed == "") elapsed = 303
  if (stamp == "") stamp = "Sun Sep 09 01:51:43 GMT 2001"
  delta = sprintf("TIME_DELTA: %02d:%02d (%ds)\n", int(elapsed / 60), elapsed % 60, elapsed)
  obj = inst = prefix = headed = ""
  ntok = 0
}

{
  sub(/\r$/, "")
  line = $0 "\n"
}

# Data line: counter and value of the first field.
index(line, "\t") {
  f = line
  sub(/^\t+/, "", f)
  i = index(f, "\t")
  if (i) f = substr(f, 1, i - 1)
  delete t
  n = tokens(f, t)
  counter = n >= 1 ? t[1] : ""
  value = n >= 2 ? t[2] : ""
  i = index(value, " ")
  if (i) value = substr(value, i + 1)
  if (obj != headed) { headed = obj; head(headed) }
  printf "%s:%s:%s.%s:%s", obj, inst, prefix, counter, value
  ntok = 0
  next
}

# Header line: object, instance and the label prefix.
length(line) >= 2 && substr(line, length(line) - 1) == ":\n" {
  delete t
  n = tokens(line, t)
  obj = n >= 1 ? t[1] : ""
  inst = n >= 2 ? t[2] : ""
  for (i = 3; i <= n; i++) {
    if (t[i] !~ /[\n\r]/) prefix = ntok == 0 ? t[i] : prefix ":" t[i]
    ntok++
  }
  next
}

{
  o = first_token(line)
  if (o == headed) { obj = o; printf "%s", line; next }
  obj = o
  if (o == "StatisticsID" || index(o, "=-=-=-=-=-=")) next
  headed = o
  head(o)
  printf "%s", line
}
