#pragma once
// A driver call that waits for the server's answer, given a deadline.
//
// The driver's own time-outs are kept by the server (psqlODBC's query
// time-out is the server's statement_timeout): a server that accepts the
// connection and then answers nothing (its processes stopped, its machine
// hung) is waited for without end, and the window with it. So the call runs
// on a thread of its own and the caller waits at most `seconds` for it; when
// it is given up, the call goes on by itself and `after_given_up` runs on its
// thread once it returns (to close the connection it used), and the code
// stays loaded until then.
#include <functional>
#include <optional>

namespace odbc {

std::optional<short> call_with_deadline(const std::function<short()>& call, int seconds,
                                        std::function<void()> after_given_up);

}  // namespace odbc
