#pragma once

#include <sys/types.h>

namespace otbor::testing {

// For as long as it lives, the process acts as the ordinary user "nobody" when the tests
// run as root, so that file permissions bind as they bind the operator: root passes
// through every permission bit. As any other user it changes nothing.
class OrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;

    OrdinaryUser();
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

private:
    bool wasRoot_;
};

// Lets another user look into `directory` and read its files; the scratch directories
// are the creator's alone.
void OpenToOthers(const char* directory);

}  // namespace otbor::testing
