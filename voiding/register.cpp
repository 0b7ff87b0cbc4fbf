// Registration of the voiding windows and their record forms.
#include "voiding/voiding.h"
#include "voiding/w_vorel_fpsjzf.h"
#include "voiding/w_vorel_fpzzzf.h"

namespace voiding {

std::string register_voiding() {
    std::string errors;
    for (rt::dw::Definition& d : voiding_definitions()) {
        const std::string name = d.name;
        std::string e = rt::dw::registry().add(std::move(d));
        if (!e.empty()) errors += name + ": " + e + "\n";
    }
    register_fpsjzf_window();
    register_fpzzzf_window();
    return errors;
}

}  // namespace voiding
