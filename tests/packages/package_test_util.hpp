#pragma once
// Scratch folders and small packages for the package tests.
#include <filesystem>
#include <random>
#include <string>

#include "kvx/core/atomic_file.hpp"

namespace kvx::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("kvx-pkg-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& rel, const std::string& bytes) const {
        const auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        write_file_atomic(p, bytes);
        return p;
    }

private:
    std::filesystem::path path_;
};

inline std::string iec104_template(const std::string& model, const std::string& fw) {
    return "<?xml version='1.0' encoding='utf-8'?>\r\n<SCL>\r\n  <DEVICE>\r\n    <INFO model=\"" + model +
           "\" fwDevice=\"" + fw +
           "\" fwComm=\"0.0.0.0\" cfgVersion=\"1.0\" createdBy=\"Generator templates\" />\r\n"
           "    <CONFIG />\r\n    <SIGNAL />\r\n  </DEVICE>\r\n</SCL>";
}

inline std::string cid_with_nameplate(const std::string& d_value) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<SCL xmlns="http://www.iec.ch/61850/2003/SCL"><IED name="TEMPLATE"><AccessPoint name="S1"><Server><LDevice inst="LD0">
<LN0 lnClass="LLN0" inst="" lnType="T"/>
<LN lnClass="GGIO" prefix="MMSREC" inst="1" lnType="G"><DOI name="NamPlt">
<DAI name="vendor"><Val>VELT</Val></DAI><DAI name="swRev"><Val> 14.13.2 </Val></DAI>
<DAI name="d"><Val>)" + d_value + R"(</Val></DAI><DAI name="ldNs"><Val>IEC 61850-7-4:2007</Val></DAI>
</DOI></LN></LDevice></Server></AccessPoint></IED></SCL>)";
}

}  // namespace kvx::test
