/*
 * Makes short IEC 104 and IEC 61850 template texts for the package tests, with the fields a test
 * varies passed in as arguments.
 */
#pragma once
// Scratch folders and small packages for the package tests.
#include <filesystem>
#include <string>

#include "kvx/core/atomic_file.hpp"
#include "kvx/testing/temp_dir.hpp"

namespace kvx::test {

using kvx::testing::TempDir;

// The arguments go into XML attributes unescaped, so they must not hold quotes, ampersands or
// angle brackets.
inline std::string iec104_template(const std::string& model, const std::string& fw) {
    return "<?xml version='1.0' encoding='utf-8'?>\r\n<SCL>\r\n  <DEVICE>\r\n    <INFO model=\"" + model +
           "\" fwDevice=\"" + fw +
           "\" fwComm=\"0.0.0.0\" cfgVersion=\"1.0\" createdBy=\"Generator templates\" />\r\n"
           "    <CONFIG />\r\n    <SIGNAL />\r\n  </DEVICE>\r\n</SCL>";
}

// d_value is what the 61850 builder takes as the model; an empty one makes it fall back to the
// folder name. The blanks around swRev let a test see them trimmed.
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
