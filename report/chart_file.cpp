#include "report/chart_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cctype>

#include "devices/system_error_text.h"
#include "report/report_chart.h"
#include "storage/durable_directory.h"

namespace otbor {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr double kInchesPerMetre = 1 / 0.0254;

const QRectF kPage(0, 0, kChartWidth, kChartHeight);

void Draw(QGraphicsScene& scene, QPainter& painter, const QRectF& target) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(target, Qt::white);
    scene.render(&painter, target, kPage);
}

QByteArray Png(QGraphicsScene& scene) {
    QImage image(kChartWidth, kChartHeight, QImage::Format_RGB32);
    const int dotsPerMetre = static_cast<int>(kChartDotsPerInch * kInchesPerMetre + 0.5);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    {
        QPainter painter(&image);
        Draw(scene, painter, kPage);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray Svg(QGraphicsScene& scene) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(kChartWidth, kChartHeight));
    generator.setViewBox(kPage);
    generator.setResolution(kChartDotsPerInch);
    generator.setTitle("Ход отбора");
    {
        QPainter painter(&generator);
        Draw(scene, painter, kPage);
    }
    return bytes;
}

QByteArray Pdf(QGraphicsScene& scene) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle("Ход отбора");
        writer.setResolution(kChartDotsPerInch);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(kChartWidth, kChartHeight) / kChartDotsPerInch *
                                         kMillimetresPerInch,
                                     QPageSize::Millimeter));
        QPainter painter(&writer);
        Draw(scene, painter, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
    }
    return bytes;
}

}  // namespace

std::optional<ChartFormat> ChartFormatOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png") return ChartFormat::Png;
    if (extension == ".svg") return ChartFormat::Svg;
    if (extension == ".pdf") return ChartFormat::Pdf;
    return std::nullopt;
}

std::optional<std::string> WriteChartFile(ReportChart& chart, const std::filesystem::path& file) {
    const std::optional<ChartFormat> format = ChartFormatOf(file);
    if (!format) return "непонятный формат файла графика «" + file.string() + "»: нужен .png, .svg или .pdf";

    QGraphicsScene scene(kPage);
    scene.addItem(&chart);
    chart.setGeometry(kPage);
    // The charts lay out their axes and plot areas on posted events.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const QByteArray bytes = *format == ChartFormat::Png   ? Png(scene)
                             : *format == ChartFormat::Svg ? Svg(scene)
                                                           : Pdf(scene);
    scene.removeItem(&chart);

    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    DurableDirectory directory(folder);
    if (const std::error_code error =
            directory.Replace(file.filename().string(), std::string_view(bytes.constData(), bytes.size()))) {
        return "не удалось записать график в " + file.string() + ": " + SystemErrorText(error.value());
    }
    return std::nullopt;
}

}  // namespace otbor
