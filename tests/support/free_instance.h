// Instance numbers for the tests that start the servers. The command server
// listens on 4299 + n and the event server on 4399 + n, and a copy of the
// program (or another test process) may hold the ports of any instance: a
// test takes an instance whose two ports are free right now.
#pragma once

namespace vez::test {

// True when nothing listens on the port (on any address).
bool PortIsFree(unsigned port);

// An instance number whose two ports are free, searched from a start that
// differs between test processes, and written to the test's output. Only
// numbers n with n mod 200 below 100 are taken, so that the command port of
// one chosen instance is never the event port of another.
int FreeInstance();

}  // namespace vez::test
