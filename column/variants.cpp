#include "column/variants.h"

#include "column/named.h"

namespace otbor::column {
namespace {

// The packing's height that gives `stages` theoretical stages of its kind.
void PackFor(ColumnSetup& setup, int stages) {
    setup.packing.heightMetres = stages * TypeOf(setup.packing.kind).hetpMetres;
}

void Default(ColumnSetup&) {}
void TwentyStages(ColumnSetup& setup) { PackFor(setup, 20); }
void ShortColumn(ColumnSetup& setup) {
    PackFor(setup, 6);
    setup.murphreeEfficiency = 0.7;
}
void ThirtyLitres(ColumnSetup& setup) {
    setup.charge.litres = 30;
    setup.charge.strength = 0.40;
    setup.heatingWatts = 2500;
}
// A third of the packing's height above the still.
void SensorLow(ColumnSetup& setup) { setup.packingSensorStage = setup.Stages() - setup.Stages() / 3; }
void Fruit(ColumnSetup& setup) { setup.charge.mgPerLitre = FindWash("fruit")->mgPerLitre; }
// Four times the fusel oils of a sugar wash, as a sluggish or hot fermentation gives.
void Fusel(ColumnSetup& setup) { setup.charge.mgPerLitre[Index(Congener::kIsoamylAlcohol)] *= 4; }
void DoubleLosses(ColumnSetup& setup) {
    setup.stillLossWattsPerKelvin *= 2;
    setup.columnLossWattsPerKelvin *= 2;
}
void Watts800(ColumnSetup& setup) { setup.heatingWatts = 800; }
void Watts1500(ColumnSetup& setup) { setup.heatingWatts = 1500; }

}  // namespace

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"default", "колонна по умолчанию: 1,5 л браги 40 %, 1 кВт,\n1,5 м губок (12 ступеней)", Default},
        {"stages-20", "20 теоретических ступеней (2,6 м губок)", TwentyStages},
        {"short-column", "6 ступеней (0,8 м губок) с к. п. д. 0,7", ShortColumn},
        {"charge-30l", "30 л браги 40 %, 2,5 кВт", ThirtyLitres},
        {"sensor-low", "датчик насадки на трети её высоты от куба", SensorLow},
        {"fruit", "фруктовая брага: много метанола", Fruit},
        {"fusel", "вчетверо больше сивушных масел", Fusel},
        {"losses-2x", "потери тепла куба и колонны вдвое больше", DoubleLosses},
        {"watts-800", "нагрев 800 Вт", Watts800},
        {"watts-1500", "нагрев 1500 Вт", Watts1500},
    };
    return variants;
}

const Variant* FindVariant(std::string_view name) { return FindNamed(Variants(), name); }

}  // namespace otbor::column
