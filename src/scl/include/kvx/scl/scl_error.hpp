#pragma once
// An edit of the SCL document that cannot be made as asked. The text says why
// and is shown to the user; the document is left as it was before the command.
#include <stdexcept>

namespace kvx::scl {

struct SclEditError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kvx::scl
