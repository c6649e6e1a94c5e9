#include "sim/truth_csv.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace otbor::sim {
namespace {

std::string Number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Check(const std::ofstream& out, const std::filesystem::path& file) {
    if (!out) throw std::filesystem::filesystem_error("не удалось записать", file, std::error_code(errno ? errno : EIO, std::generic_category()));
}

}  // namespace

TruthCsv::TruthCsv(const std::filesystem::path& file, int stages) : file_(file), out_(file, std::ios::trunc) {
    out_ << "время_с,этап,за_период_мл,крепость_проц,головные_мг_л,хвостовые_мг_л,головы_мл,тело_мл,хвосты_мл,"
            "дефлегматор_C,насадка_C,куб_C,нагрев,давление_гПа,пар_мимо_мл";
    for (int stage = 1; stage <= stages; ++stage) out_ << ",ступень_" << stage << "_C";
    out_ << "\n" << std::flush;
    Check(out_, file_);
}

void TruthCsv::Row(const column::ColumnTruth& truth) {
    const column::Fractions& f = truth.collected;
    const column::Composition total = f.Total();
    const column::Composition period = total - collectedBefore_;
    collectedBefore_ = total;
    const bool collected = period.Moles() > 0;
    const column::Temperatures& t = truth.temperatures;
    out_ << Number(std::chrono::duration<double>(truth.time).count(), 1) << "," << column::PhaseName(truth.phase) << ","
         << Number(period.Millilitres(), 3) << "," << (collected ? Number(period.Strength() * 100, 2) : "") << ","
         << (collected ? Number(period.HeadsMgPerLitre(), 1) : "") << ","
         << (collected ? Number(period.TailsMgPerLitre(), 1) : "") << "," << Number(f.heads.Millilitres(), 2) << ","
         << Number(f.body.Millilitres(), 2) << "," << Number(f.tails.Millilitres(), 2) << ","
         << Number(t.dephlegmator, 3) << "," << Number(t.packing, 3) << "," << Number(t.still, 3) << ","
         << (truth.heating ? 1 : 0) << "," << Number(truth.hPa, 2) << "," << Number(truth.lostVapour.Millilitres(), 2);
    for (const double celsius : truth.stageCelsius) out_ << "," << Number(celsius, 3);
    out_ << "\n" << std::flush;
    Check(out_, file_);
}

}  // namespace otbor::sim
