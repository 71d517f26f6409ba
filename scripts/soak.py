#!/usr/bin/env python3
# The soak and hang matrix itself; scripts/soak.sh checks the build, reads
# the host's speed and runs it:  soak.py SIZE WINDOWS_BUILD_DIR SOURCE_ROOT
import os, random, re, shutil, signal, subprocess, sys, threading, time
from concurrent.futures import ThreadPoolExecutor

SIZE, BUILD, ROOT = sys.argv[1], sys.argv[2], sys.argv[3]
FULL = SIZE == 'full'
WORK = os.path.join(BUILD, 'soak-work')
TIME_SCALE = '0.1'
COMMAND_TIMEOUT = 10          # -C of the hang cases, seconds
PERIOD = 60                   # -t 1
MARGIN = 120                  # for a host loaded with the other cases
# What the host does in a run (commands, starts) takes this many times as
# long here as where the limits were set; the sampling period does not.
FACTOR = float(os.environ.get('ORVEX_TEST_TIME_FACTOR', '1'))
SEED = int(os.environ.get('ORVEX_SOAK_SEED', str(int(time.time()))))
rng = random.Random(SEED)

RELEASES = [  # version text, the label orvex must read from it
    ('Quendal Release 7.2.3: Mon Jan  5 14:22:03 PST 2009', 'VALDOS7.2.3'),
    ('Quendal Release 7.3: Tue Jun  8 10:01:12 PDT 2010', 'VALDOS7.3'),
    ('Quendal Release 7.0.2: Thu Oct 11 09:12:44 PDT 2007', 'VALDOS7.0.2'),
    ('Quendal Release 7.1.2: Fri Feb 20 16:40:00 PST 2009', 'VALDOS7.1.2'),
    ('Quendal Release 6.5: Wed Mar  3 11:11:11 PST 2004', 'VALDOS6.5'),
    ('Quendal Release 7.2.1: Mon Jul 14 08:30:00 PDT 2008', 'VALDOS7.2.1'),
]
SAMPLER_FILES = ['sysstat.out', 'sysstatM.out', 'protocol_stats.out', 'lun_stats.out', 'statit.out']


def stretched(seconds):
    """Seconds of host work on the host the limits were set on, here."""
    return seconds * FACTOR


# ---------------------------------------------------------------- controllers

def answer_name(command):
    return ''.join('_' if c in '\\/:*?"<>|' or ord(c) < 32 else c for c in command)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', newline='') as f:
        f.write(text)


def controller(folder, host, release=RELEASES[0][0], licences=('nfs', 'iscsi'), vifs=('vif0',), hang=None,
               fault='hang'):
    d = os.path.join(folder, 'controllers', host)
    def answer(command, text):
        write(os.path.join(d, 'answers', answer_name(command)), text)
    answer('version', release + '\n')
    write(os.path.join(d, 'help_style'), 'statit\n')
    write(os.path.join(d, 'users'), 'root\n')
    text = ''.join('\t%s site %d\n' % (s, 1234567 + i) for i, s in enumerate(licences))
    text += ''.join('\t%s not licensed\n' % s for s in ('cifs', 'fcp', 'iscsi', 'fennmark', 'tanvel')
                    if s not in licences)
    answer('license', text)
    answer('sysconfig', '\t%s\n\tSystem ID: 0084190417 (%s)\n\tProcessors: 4\n' % (release, host))
    answer('tanvel status', 'tanvel0'.ljust(33) + 'running\n')
    answer('tanvel status -r', 'tanvel0'.ljust(33) + 'running\n   Path: / [/etc]\n')
    vif = "default: transmit 'IP Load balancing', VIF Type 'multi_mode', fail 'log'\n" if vifs else ''
    for v in vifs:
        vif += (v + ": 2 links, transmit 'IP Load balancing', VIF Type 'multi_mode' fail 'default'\n"
                "\t VIF Status\tUp\tAddr_set\n")
    answer('vif status', vif)
    write(os.path.join(d, 'vif_stat_rounds'), '%d\n' % VIF_ROWS)
    answer('registry walk options.vols', 'options.vols.vol0.fennmarked=off\noptions.vols.vol0.nosnap=off\n')
    write(os.path.join(d, 'fs', 'etc', 'hosts'), '127.0.0.1 localhost\n10.0.0.5 %s\n' % host)
    write(os.path.join(d, 'fs', 'etc', 'log', 'messages'),
          'Mon Jan  5 14:22:03 PST [%s: kern.uptime:info]: up 3 days\n' % host)
    if hang:
        write(os.path.join(d, 'faults', fault), hang + '\n')


def hanging_pids(folder, host):
    state = os.path.join(folder, 'controllers', host, 'state')
    if not os.path.isdir(state):
        return []
    return [int(n.split('-', 1)[1]) for n in os.listdir(state) if re.fullmatch(r'hanging-\d+', n)]


def newest_hanging_pid(folder, host):
    state = os.path.join(folder, 'controllers', host, 'state')
    return max(hanging_pids(folder, host),
               key=lambda pid: os.path.getmtime(os.path.join(state, 'hanging-%d' % pid)))


# ---------------------------------------------------------------- running

def prefix(name):
    path = os.path.join(WORK, 'prefix-' + name)
    subprocess.run([os.path.join(ROOT, 'scripts', 'wine-prefix.sh'), path], check=True)
    PREFIXES.append(path)
    return path


def environment(folder, wineprefix):
    env = dict(os.environ)
    windows = 'Z:' + BUILD.replace('/', '\\')
    env.update(WINEPREFIX=wineprefix, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=',
               WINEPATH=windows + '\\winetools;' + windows + '\\simbin',
               ORVEX_CTLSIM_ROOT=os.path.join(folder, 'controllers'), ORVEX_CTLSIM_TIME_SCALE=TIME_SCALE)
    return env


RUNS = []
PREFIXES = []


def clean_up(*_):
    """Ends every run still going and the prefixes' servers (hung clients with them)."""
    for run in RUNS:
        if run.process.poll() is None:
            run.kill()
    for path in PREFIXES:
        subprocess.run(['wineserver', '-k'], env=dict(os.environ, WINEPREFIX=path),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if _:
        os._exit(2)


class Run:
    """orvex.exe started in its own process group, its streams into files."""
    def __init__(self, folder, wineprefix, args):
        self.folder = folder
        self.out_path = os.path.join(folder, 'report.out')
        self.err_path = os.path.join(folder, 'report.err')
        self.env = environment(folder, wineprefix)
        with open(self.out_path, 'wb') as out, open(self.err_path, 'wb') as err:
            self.process = subprocess.Popen(['wine', os.path.join(BUILD, 'orvex.exe')] + args, cwd=folder,
                                            env=self.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            start_new_session=True)
        self.start = time.monotonic()
        RUNS.append(self)

    def elapsed(self):
        return time.monotonic() - self.start

    def wait(self, seconds):
        """The exit status, or None when it still runs after that many seconds."""
        try:
            return self.process.wait(timeout=max(seconds, 0))
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def end_windows_process(self, pid):
        subprocess.run(['wine', os.path.join(BUILD, 'winetools', 'taskkill.exe'), '/PID', str(pid), '/F'],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def report(self):
        with open(self.out_path, 'rb') as f:
            out = f.read().decode('latin-1')
        with open(self.err_path, 'rb') as f:
            err = f.read().decode('latin-1')
        return out.replace('\r\n', '\n'), err.replace('\r\n', '\n')


def fresh_folder(name):
    folder = os.path.join(WORK, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


# ---------------------------------------------------------------- checks

def typed_files(out, host):
    """The worker files typed into each POSTSTATS section of the host, per iteration."""
    sections = re.findall(r'=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= %s\n(.*?)=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= %s\n'
                          % (re.escape(host), re.escape(host)), out, re.S)
    result = []
    for section in sections:
        files = re.findall(r' =-=-=-=-=-= type .*?\\%s\\([^\s\\]+)' % re.escape(host), section)
        result.append([f for f in files if f != 'stats.out'])
    return result


def rows_of(out, host, file):
    """The figure rows of a vif stat file in the host's last poststats."""
    sections = re.findall(r'=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= %s\n(.*?)=-=-=-=-=-= END POSTSTATS'
                          % re.escape(host), out, re.S)
    if not sections:
        return 0
    part = sections[-1].split(' =-=-=-=-=-= type ')
    text = next((p for p in part if ('\\%s\\%s' % (host, file)) in p.split('\n', 1)[0]), '')
    return sum(1 for l in text.split('\n') if re.match(r'^\s*\d', l))


def data_problems(out, host, iterations, vifs=('vif0',)):
    """What is missing from one controller's data in a report, as texts."""
    problems = []
    if ('=-=-=-=-=-= END PRESTATS =-=-=-=-=-= ' + host) not in out:
        problems.append(host + ': no prestats')
    sections = typed_files(out, host)
    if len(sections) != iterations:
        problems.append('%s: %d of %d poststats' % (host, len(sections), iterations))
    wanted = SAMPLER_FILES + ['vifstat_%s.out' % v for v in vifs]
    for i, files in enumerate(sections):
        missing = [f for f in wanted if f not in files]
        if missing:
            problems.append('%s iteration %d: no %s' % (host, i + 1, ','.join(missing)))
    return problems


def ended_whole(out):
    return '=-= Orvex Execution Statistics' in out and ' POSTSTATS =-=-=-=-=-= ERROR LOG\n' in out


# ---------------------------------------------------------------- cases

results = []
results_lock = threading.Lock()


def note(case, outcome, seconds, limit, problems):
    with results_lock:
        results.append((case, outcome, seconds, limit, problems))
    print('  %-34s %-10s %4.0fs' % (case, outcome, seconds), flush=True)


def soak_case(iterations, controllers, wineprefix):
    name = 'soak %dx%d' % (iterations, controllers)
    folder = fresh_folder('soak')
    hosts = ['sk%02d' % i for i in range(1, controllers + 1)]
    for i, host in enumerate(hosts):
        controller(folder, host, release=RELEASES[i % 2][0], vifs=('vif0', 'e0b'))
    args = ['-f', ','.join(hosts), '-t', '1', '-i', str(iterations), '-I', '-P', 'kahuna', '-T', 'default', '-L']
    per_iteration = PERIOD + stretched(PERIOD * 0.5 + 60 + 10 * controllers)
    limit = iterations * per_iteration + stretched(2 * MARGIN)
    run = Run(folder, wineprefix, args)
    status = run.wait(limit)
    seconds = run.elapsed()
    if status is None:
        run.kill()
        return note(name, 'TIMEOUT', seconds, limit, ['still running at the limit'])
    out, err = run.report()
    problems = [] if status == 0 else ['exit status %d' % status]
    for host in hosts:
        problems += data_problems(out, host, iterations, vifs=('vif0', 'e0b'))
    if not ended_whole(out):
        problems.append('no error log section or run statistics')
    note(name, 'ok' if not problems else 'BROKEN', seconds, limit, problems)


# The limit of a copy that grows with the run (the stats dump, a profile or
# trace file) under -C COMMAND_TIMEOUT -t 1: twice the time-out and ten
# seconds a sampling minute, as orvex reckons it.
COPY_LIMIT = 2 * COMMAND_TIMEOUT + 10

# Each point: the hang pattern, the options it needs, and what the design
# says a run does there: 'ends' (the probe gives up: status 1), 'goes on'
# (the command time-out, a copy's limit or the workers' wait limit ends the
# hung client), 'holds' (the run waits until the client is ended from
# outside, then finishes). Penalty: seconds the hang may add.
HANG_POINTS = [
    ('probe', 'version', [], 'ends', COMMAND_TIMEOUT),
    ('prestats command', 'uptime', [], 'goes on', COMMAND_TIMEOUT),
    ('capture', 'license', [], 'holds', 0),
    ('sampler', 'sysstat*', [], 'goes on', PERIOD),
    ('statit begin', 'statit -b', [], 'goes on', PERIOD),
    ('profile', 'prof on*', ['-P', 'kahuna'], 'goes on', PERIOD),
    ('trace dump', 'trace dump*', ['-T', 'default'], 'goes on', PERIOD),
    ('log read', 'rdfile /etc/log/messages', ['-L'], 'goes on', COMMAND_TIMEOUT),
    ('stats stop', 'stats stop*', [], 'goes on', COPY_LIMIT),
    # The worker hangs first, then the poststats' own stop meets the hang.
    ('prof off', 'prof off', ['-P', 'kahuna'], 'goes on', PERIOD + COMMAND_TIMEOUT),
    ('trace stop', 'trace stop', ['-T', 'default'], 'goes on', PERIOD + COMMAND_TIMEOUT),
    ('profile copy', 'rdfile /gmon*', ['-P', 'kahuna'], 'goes on', COPY_LIMIT),
    ('trace copy', 'rdfile /etc/log/sktrace*', ['-T', 'default'], 'goes on', COPY_LIMIT),
    ('poststats command', 'mem_stats -e', [], 'goes on', COMMAND_TIMEOUT),
    # Answered in full, then the client never ends: every row must be kept.
    ('sampler after its rows', 'vif stat*', [], 'goes on', PERIOD),
]
AFTER_ANSWER = {'sampler after its rows'}
VIF_ROWS = 20
# The answer of a run held by a hang: how long it must be seen held.
HOLD_SECONDS = 2 * COMMAND_TIMEOUT + 20


def hang_case(point, pattern, extra, expected, penalty, wineprefix):
    name = 'hang: ' + point
    folder = fresh_folder('hang-' + point.replace(' ', '-'))
    hosts = ['hg1', 'hg2', 'hg3']
    hung = 'hg2'
    for host in hosts:
        controller(folder, host, hang=pattern if host == hung else None,
                   fault='hang_after' if point in AFTER_ANSWER else 'hang')
    args = ['-f', ','.join(hosts), '-t', '1', '-i', '1', '-F', '-C', str(COMMAND_TIMEOUT)] + extra
    base = PERIOD + stretched(PERIOD * 0.5 + 60)
    limit = base + penalty + stretched(MARGIN)
    run = Run(folder, wineprefix, args)
    problems = []
    if expected == 'holds':
        # Held: still running once the hang began and the hold was watched.
        deadline = time.monotonic() + limit
        while not hanging_pids(folder, hung) and run.wait(1) is None and time.monotonic() < deadline:
            pass
        if run.process.poll() is not None:
            problems.append('ended instead of holding (status %d)' % run.process.returncode)
        elif not hanging_pids(folder, hung):
            problems.append('the hang point was never reached')
        else:
            if run.wait(HOLD_SECONDS) is not None:
                problems.append('ended while the client still hung (status %d)' % run.process.returncode)
            # Only the newest hang still holds: the run ended the older ones
            # itself, and in a shared prefix their ids may by now name another
            # case's clients, which ending them would cut off.
            run.end_windows_process(newest_hanging_pid(folder, hung))
        limit = run.elapsed() + base + stretched(MARGIN)
    status = run.wait(limit - run.elapsed())
    seconds = run.elapsed()
    if status is None:
        run.kill()
        return note(name, 'TIMEOUT', seconds, limit, problems + ['still running at the limit'])
    out, err = run.report()
    # The simulator leaves a state file behind for every client that hung.
    if not hanging_pids(folder, hung):
        problems.append('the hang point was never reached')
    if expected == 'ends':
        if status != 1:
            problems.append('exit status %d, not 1' % status)
        if 'RSH to filer %s fails! Quitting.' % hung not in err:
            problems.append('no probe failure message')
    else:
        if status != 0:
            problems.append('exit status %d' % status)
        for host in hosts:
            problems += data_problems(out, host, 1)
        if not ended_whole(out):
            problems.append('no error log section or run statistics')
        if point in AFTER_ANSWER:
            rows = rows_of(out, hung, 'vifstat_vif0.out')
            if rows < VIF_ROWS:
                problems.append('%d of the %d rows written before the hang kept' % (rows, VIF_ROWS))
    outcome = expected if not problems else 'BROKEN'
    note(name, outcome, seconds, limit, problems)


def interrupt_case(number, delay, wineprefix):
    name = 'ctrl-c %d at %ds' % (number, delay)
    folder = fresh_folder('ctrl-c-%d' % number)
    hosts = ['ic1', 'ic2']
    for host in hosts:
        controller(folder, host)
    run = Run(folder, wineprefix, ['-f', ','.join(hosts), '-t', '1', '-i', '2', '-I', '-F', '-d'])
    problems = []
    if run.wait(delay) is not None:
        out, err = run.report()
        return note(name, 'finished', run.elapsed(), delay, [] if ended_whole(out) else ['an incomplete report'])
    os.kill(run.process.pid, signal.SIGINT)
    limit = delay + PERIOD + stretched(PERIOD + MARGIN)
    status = run.wait(limit - run.elapsed())
    seconds = run.elapsed()
    if status is None:
        run.kill()
        return note(name, 'TIMEOUT', seconds, limit, ['still running after the Ctrl-C'])
    out, err = run.report()
    if 'Caught signal; quitting...' not in err:
        # Before the handler was there the process just ends: nothing to check.
        return note(name, 'early end', seconds, limit, [])
    banner = out.rfind(' POSTSTATS =-=-=-=-=-= ERROR LOG\n')
    if banner < 0:
        problems.append('no error log section')
    elif '=-= Orvex Execution Statistics' in out[banner:]:
        problems.append('run statistics after a Ctrl-C')
    if not err.endswith('Done!\n'):
        problems.append('standard error does not end in Done!')
    if status != 0xC000013A & 0xFF:
        problems.append('exit status %d, not that of a program ended by Ctrl-C' % status)
    if 'Woke between prestats and poststats- attempting poststats' in err:
        # In the sampling wait: the interrupted iteration's poststats are whole.
        interrupted = 1 if 'Iteration 2' not in out else 2
        for host in hosts:
            sections = typed_files(out, host)
            if len(sections) < interrupted or any(f not in sections[-1] for f in SAMPLER_FILES):
                problems.append(host + ': the interrupted poststats are not whole')
        where = 'sampling'
    else:
        where = 'phase'
    note(name, ('stopped in ' + where) if not problems else 'BROKEN', seconds, limit, problems)


def pressure_case(controllers, wineprefix):
    name = 'pressure %d controllers' % controllers
    folder = fresh_folder('pressure')
    hosts = ['pr%02d' % i for i in range(1, controllers + 1)]
    expected = {}
    for i, host in enumerate(hosts):
        text, label = RELEASES[i % len(RELEASES)]
        licences = ('nfs', 'cifs') if i % 3 == 0 else ('nfs', 'iscsi') if i % 3 == 1 else ('nfs',)
        controller(folder, host, release=text, licences=licences, vifs=())
        expected[host] = (label, licences)
    stop = threading.Event()
    started = [0]
    def churn():
        env = environment(folder, wineprefix)
        while not stop.is_set():
            subprocess.run(['wine', 'cmd', '/c', 'exit', '0'], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            started[0] += 1
    churners = [threading.Thread(target=churn) for _ in range(4)]
    for t in churners:
        t.start()
    # Performance only: the licence-bound commands of that catalogue tell
    # which licences were read, without the long configuration phase.
    run = Run(folder, wineprefix, ['-f', ','.join(hosts), '-t', '1', '-i', '1', '-F', '-p', '-C', '60'])
    limit = PERIOD + stretched(PERIOD * 0.5 + 15 * controllers + MARGIN)
    status = run.wait(limit)
    stop.set()
    for t in churners:
        t.join()
    seconds = run.elapsed()
    if status is None:
        run.kill()
        return note(name, 'TIMEOUT', seconds, limit, ['still running at the limit'])
    out, err = run.report()
    problems = [] if status == 0 else ['exit status %d' % status]
    for host, (label, licences) in expected.items():
        if 'FILEROS,\t%s,\t%s\n' % (host, label) not in out:
            problems.append('%s: release not read as %s' % (host, label))
        for service, command in (('cifs', 'cifs stat'), ('iscsi', 'iscsi stats')):
            ran = ('=-=-=-=-=-= PERF %s PRESTATS =-=-=-=-=-= %s' % (host, command)) in out
            if ran != (service in licences):
                problems.append('%s: %s licence read as %s' % (host, service, 'on' if ran else 'off'))
    note(name + ' (%d processes beside)' % started[0], 'ok' if not problems else 'BROKEN', seconds, limit,
         problems)


def main():
    os.makedirs(WORK, exist_ok=True)
    print('soak (%s) of %s, seed %d' % (SIZE, BUILD, SEED), flush=True)
    iterations, controllers = (10, 8) if FULL else (1, 4)
    interrupts = 20 if FULL else 3
    pressure = 64 if FULL else 16
    # Ctrl-C ends every rsh.exe on its host: those runs get hosts of their own.
    lanes = 4 if FULL else 3
    shared = prefix('shared')
    interrupt_prefixes = [prefix('ctrl-c-%d' % i) for i in range(lanes)]
    delays = [rng.randint(2, 200) for _ in range(interrupts)]
    with ThreadPoolExecutor(max_workers=len(HANG_POINTS) + 2 + lanes) as pool:
        jobs = [pool.submit(soak_case, iterations, controllers, shared)]
        for point in HANG_POINTS:
            jobs.append(pool.submit(hang_case, *point, shared))
        def interrupt_lane(lane):
            for n in range(lane, interrupts, lanes):
                interrupt_case(n + 1, delays[n], interrupt_prefixes[lane])
        jobs += [pool.submit(interrupt_lane, lane) for lane in range(lanes)]
        for job in jobs:
            job.result()
        # Alone, so that its process pressure is its own.
        pressure_case(pressure, shared)

    broken = 0
    print('\n%-44s %-18s %8s %8s  %s' % ('case', 'ended', 'seconds', 'limit', 'problems'))
    for case, outcome, seconds, limit, problems in sorted(results, key=lambda r: r[0]):
        print('%-44s %-18s %8.0f %8.0f  %s' % (case, outcome, seconds, limit, '; '.join(problems[:4])))
        broken += 1 if problems else 0
    print('\n%d cases, %d broken' % (len(results), broken))
    return 1 if broken else 0


signal.signal(signal.SIGTERM, clean_up)
signal.signal(signal.SIGINT, clean_up)
try:
    status = main()
finally:
    clean_up()
sys.exit(status)
