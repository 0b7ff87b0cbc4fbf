// The operator-script commands that reach the host: sql, set, get, firstuser, login and call.
// The runtime's interpreter knows nothing of the host; the host program adds these to it.
#pragma once

namespace rt::script {
class Interpreter;
}

namespace app {

void add_host_commands(rt::script::Interpreter& script);

}  // namespace app
