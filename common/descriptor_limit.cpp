#include "common/descriptor_limit.h"

namespace otbor {

std::optional<std::string> DescriptorLimitRefusal(rlim_t needed) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return std::nullopt;
    if (limit.rlim_max >= needed) {
        const rlimit raised{needed, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return std::nullopt;
    }
    const std::string allowed = std::to_string(limit.rlim_cur);
    const std::string wanted = std::to_string(needed);
    return "можно открыть не больше " + allowed + " файлов сразу (ulimit -n " + allowed +
           "), а программе нужно не меньше " + wanted +
           ": она не запущена. Увеличьте предел (ulimit -n " + wanted +
           "; у службы systemd — LimitNOFILE=" + wanted + ") и запустите её снова";
}

}  // namespace otbor
