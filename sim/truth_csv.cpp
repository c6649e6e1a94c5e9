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

TruthCsv::TruthCsv(const std::filesystem::path& file, int stages, const column::PurityLimits& limits)
    : file_(file), out_(file, std::ios::trunc), limits_(limits) {
    out_ << "время_с,этап,за_период_мл,крепость_проц";
    for (const column::Congener congener : column::kCongeners) out_ << "," << column::CongenerName(congener) << "_мг_л";
    out_ << ",банка,в_банке_мл,банка_крепость_проц,банка_чистая,головы_мл,тело_мл,хвосты_мл,"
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
         << Number(period.Millilitres(), 3) << "," << (collected ? Number(period.Strength() * 100, 2) : "");
    for (const column::Congener congener : column::kCongeners) {
        out_ << "," << (collected ? Number(period.MgPerLitre(congener), 1) : "");
    }
    if (truth.jars.empty()) {
        out_ << ",,,,";
    } else {
        const column::Jar& jar = truth.jars.back();
        out_ << "," << jar.name << "," << Number(jar.blend.Millilitres(), 2) << ","
             << (jar.blend.Moles() > 0 ? Number(jar.blend.Strength() * 100, 2) : "") << ","
             << (limits_.Clean(jar.blend) ? 1 : 0);
    }
    out_ << "," << Number(f.heads.Millilitres(), 2) << ","
         << Number(f.body.Millilitres(), 2) << "," << Number(f.tails.Millilitres(), 2) << ","
         << Number(t.dephlegmator, 3) << "," << Number(t.packing, 3) << "," << Number(t.still, 3) << ","
         << (truth.heating ? 1 : 0) << "," << Number(truth.hPa, 2) << "," << Number(truth.lostVapour.Millilitres(), 2);
    for (const double celsius : truth.stageCelsius) out_ << "," << Number(celsius, 3);
    out_ << "\n" << std::flush;
    Check(out_, file_);
}

}  // namespace otbor::sim
