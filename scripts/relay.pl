#!/usr/bin/perl
# The supervisor of scripts/stop_relay.sh: it starts one program for a script's shell, passes the
# stop signals the shell sends it on to that program, and tells the shell when the program runs
# and how it ended. The shell starts it as a coprocess (relay_start); nobody else runs it.
#
#   relay.pl MODE IGNORED CMD [ARG...]
#
# MODE is "plain" (CMD in the shell's process group, where a Ctrl+C in the terminal reaches it as
# well) or "group" (CMD in a process group of its own, which the relay leads, and a stop goes to the
# whole group: for a program such as ctest that leaves what it started running when it is stopped). IGNORED lists the
# stop signals the script was started ignoring, comma-separated ("-" for none): SIGHUP under nohup,
# SIGINT and SIGQUIT in a background job of a non-interactive shell. They stay ignored, here and in
# CMD, and are never passed on.
#
# File descriptors: 0, 1 and 2 are the script's own and become CMD's; 3 is the shell's control
# pipe (read here), 4 the pipe of messages to the shell. Neither reaches CMD.
#
# Protocol, over fd 4, one line each:
#   "running PID"   CMD has been started as process PID, and this process passes on every stop
#                   signal it gets from now on. A stop the shell had before this line is its to
#                   send now: until then a signal here would be lost or would end the relay itself.
#   "status N"      CMD has ended (in group mode: every process of its group has), N its exit
#                   status or 128 + the signal that ended it; 126 when CMD could not be started
#                   (127 when it was not found).
#   "stop SIG"      a stop signal has come and been passed on. It ends the shell's wait at once
#                   (bash resumes a `read` that a trap interrupted), and in group mode, where it
#                   may have come from the terminal, which then reached the group and not the
#                   script, the shell takes it as its own stop.
# Then it waits for the end of fd 3 (the shell closes it once it has read the status) and exits:
# the shell's copies of the pipes are its own by then, so the coprocess's end takes nothing from
# it. A relay that ends without its status line was killed; the shell counts that as 137.
#
# The stop signals are blocked from the first line on: a stop that comes while the relay starts
# waits, and CMD gets the default actions (or the ignored ones) with nothing pending. The relay
# then takes them only inside its wait for CMD (sigsuspend), never just before a blocking call,
# where perl would hold its handler until the call returned.
#
# In group mode the relay leads the group itself, and when the script's group has the terminal
# (its foreground group), the relay's group takes it while CMD runs and gives it back after: a
# group in the background would stop on the terminal (a write with `stty tostop`, a read) with
# nothing to continue it. So Ctrl+C reaches the group rather than the script, and the relay tells
# the shell. Under nohup it leaves the terminal alone: a hangup goes to the terminal's foreground
# group, whose programs may have put SIGHUP back to its default (ctest does for its tests). A stop
# passed on to the group comes with SIGCONT, so a member stopped for any other reason still gets
# it. The run ends once every member has; those still there GROUP_GRACE_S after CMD's end are
# killed.
use strict;
use warnings;
use POSIX ();

my @STOPS = qw(INT TERM HUP);
my $held;
BEGIN {
  $held = POSIX::SigSet->new(POSIX::SIGINT(), POSIX::SIGTERM(), POSIX::SIGHUP(), POSIX::SIGCHLD());
  POSIX::sigprocmask(POSIX::SIG_BLOCK(), $held);
}

use constant {
  GROUP_GRACE_S => 30,    # how long a group may outlive its leader before it is killed
  GROUP_LOOK_S  => 0.05,  # how often the group is looked at meanwhile
  CONTROL_FD    => 3,
  MESSAGE_FD    => 4,
};

my ($mode, $ignored, @cmd) = @ARGV;
die "usage: relay.pl plain|group IGNORED CMD [ARG...]\n" unless defined $ignored && @cmd;
my $group = $mode eq 'group';
my %ignored = map { s/^SIG//r => 1 } grep { $_ ne '-' } split /,/, $ignored;

open(my $control, '<&=', CONTROL_FD) or die "relay: no control pipe: $!\n";
open(my $said, '>&=', MESSAGE_FD) or die "relay: no message pipe: $!\n";
$said->autoflush(1);

# The terminal, while the relay's group holds it: the script's group gets it back at the end.
my ($tty, $script_group);
sub give_terminal {
  my $to = shift;
  local $SIG{TTOU} = 'IGNORE';  # a group in the background may hand the terminal over all the same
  POSIX::tcsetpgrp(fileno($tty), $to);
}
if ($group) {
  $script_group = POSIX::getpgrp();
  POSIX::setpgid(0, 0);
  if (!$ignored{HUP} && open($tty, '+<', '/dev/tty')) {
    my $foreground = POSIX::tcgetpgrp(fileno($tty));
    if (defined $foreground && $foreground == $script_group) {
      give_terminal($$);
    } else {
      close $tty;
      undef $tty;
    }
  } else {
    undef $tty;
  }
}

# Only to wake the wait below when the program ends.
$SIG{CHLD} = sub { };
my $pid = fork;
if (!defined $pid) {
  give_terminal($script_group) if $tty;
  print $said "status 126\n";
  exit 0;
}
if ($pid == 0) {
  close $control;
  close $said;
  close $tty if $tty;
  # The program's dispositions: ignored as the script found them, else the defaults (a coprocess
  # of a non-interactive shell starts with SIGINT and SIGQUIT ignored, which it must not keep).
  for my $sig (@STOPS, 'QUIT') { $SIG{$sig} = $ignored{$sig} ? 'IGNORE' : 'DEFAULT' }
  $SIG{CHLD} = 'DEFAULT';
  POSIX::sigprocmask(POSIX::SIG_UNBLOCK(), $held);
  { no warnings 'exec'; exec { $cmd[0] } @cmd; }
  print STDERR "$cmd[0]: $!\n";
  POSIX::_exit($!{ENOENT} ? 127 : 126);
}

# The members of the relay's group other than itself, by /proc (zombies have ended).
sub members {
  my @members;
  opendir(my $proc, '/proc') or return ();
  for my $entry (readdir $proc) {
    next unless $entry =~ /^[0-9]+$/ && $entry != $$;
    open(my $stat, '<', "/proc/$entry/stat") or next;
    my @fields = split ' ', (<$stat> // '') =~ s/^.*\) //sr;
    push @members, $entry if @fields > 2 && $fields[2] == $$ && $fields[0] ne 'Z';
  }
  return @members;
}

# A stop passed on to the whole group, the relay left out (it is a member: ignoring the signal while
# it sends it keeps it from coming back here).
sub pass_on_to_group {
  my $sig = shift;
  local $SIG{$sig} = 'IGNORE';
  kill $sig, -$$;
  kill 'CONT', -$$;
}

for my $sig (@STOPS) {
  if ($ignored{$sig}) {
    $SIG{$sig} = 'IGNORE';
  } elsif ($group) {
    # From the shell, or from the terminal, which reaches the group and not the script: either way
    # the shell is told (it takes only the first stop as its own).
    $SIG{$sig} = sub {
      print $said "stop $sig\n";
      pass_on_to_group($sig);
    };
  } else {
    $SIG{$sig} = sub {
      kill $sig, $pid;
      print $said "stop $sig\n";
    };
  }
}
$SIG{QUIT} = 'IGNORE' if $ignored{QUIT};
print $said "running $pid\n";

# The signals stay blocked but inside sigsuspend, which takes them and the program's end alike: a
# handler runs after a signal's delivery, at the next statement, and a signal that came just
# before a blocking call would wait for the call's end (a waitpid: the program's), so the wait
# never blocks with a signal that could still come unseen.
my $none = POSIX::SigSet->new();
my $ended;
while (($ended = waitpid($pid, POSIX::WNOHANG())) == 0) { POSIX::sigsuspend($none) }
my $status = $ended != $pid ? 126 : ($? & 127) ? 128 + ($? & 127) : $? >> 8;
POSIX::sigprocmask(POSIX::SIG_UNBLOCK(), $held);
if ($group) {
  my $looks = 0;
  while (my @left = members()) {
    kill 'KILL', @left if ++$looks >= int(GROUP_GRACE_S / GROUP_LOOK_S);
    select(undef, undef, undef, GROUP_LOOK_S);
  }
}
# Nothing is left to pass a stop on to (and the pid may name another process soon).
$SIG{$_} = 'IGNORE' for @STOPS;
give_terminal($script_group) if $tty;
print $said "status $status\n";
# The shell's end of the control pipe closes once it has the status (or once the shell is gone).
my $byte;
1 while defined sysread($control, $byte, 1) ? length $byte : $!{EINTR};
exit 0;
