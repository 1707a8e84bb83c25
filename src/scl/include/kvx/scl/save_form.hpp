#pragma once
// The two kinds of file a save writes.

namespace kvx::scl {

/// `device`: the device's own file (the full save, INIT.CID), which keeps the
/// device's fixed layouts. `exchange`: a file handed to other tools (the IID
/// forms, the CID without external references), which a system configuration
/// tool validates against the SCL schema.
enum class SaveForm { device, exchange };

}  // namespace kvx::scl
