#include "storage_test_support.h"

#include <sstream>

namespace otbor::storage_test {

std::string Describe(const ControlState& s) {
    std::ostringstream text;
    for (int i = 0; i < kSpinnerCount; ++i) {
        text << "V(" << i << ")=" << s.V[i] << " T2(" << i << ")=" << s.T2[i] << "\n";
    }
    text << "T(1)=" << s.T[1] << "\nT(2)=" << s.T[2] << "\nT3=" << s.T3 << "\ncikl=" << s.cikl
         << "\notkr=" << s.otkr << "\nciklov=" << s.ciklov << "\ncici=" << s.cici << "\nLa=" << s.La
         << "\nml=" << s.ml << "\nmlcikl=" << s.mlcikl << "\notb=" << s.otb << "\nsrotb=" << s.srotb
         << "\nvolu=" << s.volu << "\nTimeRest=" << s.TimeRest << "\nChe=" << s.Che
         << "\nCh=" << s.Ch << "\nText=" << s.Text << "\n";
    return text.str();
}

}  // namespace otbor::storage_test
