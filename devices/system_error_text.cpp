#include "devices/system_error_text.h"

#include <cerrno>

namespace otbor {

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
    case ENOENT: return "нет такого файла или устройства";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EBUSY: return "устройство занято другой программой";
    case ENODEV:
    case ENXIO: return "устройство отсутствует";
    case ENOTTY: return "устройство не поддерживает эту операцию";
    case EISDIR: return "это каталог";
    case ENOTDIR: return "часть пути не является каталогом";
    case EROFS: return "файловая система доступна только для чтения";
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка ввода-вывода";
    case EINVAL: return "недопустимый аргумент";
    case ENAMETOOLONG: return "слишком длинное имя";
    case ELOOP: return "слишком много символических ссылок";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ETXTBSY: return "файл занят";
    case ENOSYS:
    case EOPNOTSUPP: return "операция не поддерживается системой";
    case ECONNREFUSED: return "соединение отклонено: там никто не принимает соединений";
    case ECONNRESET: return "соединение сброшено";
    case EHOSTUNREACH: return "узел недоступен";
    case ENETUNREACH: return "сеть недоступна";
    case ETIMEDOUT: return "время ожидания ответа истекло";
    default: return "системная ошибка " + std::to_string(errorNumber);
    }
}

std::string SystemErrorText(std::error_code error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return SystemErrorText(error.value());
    return error.message();
}

}  // namespace otbor
