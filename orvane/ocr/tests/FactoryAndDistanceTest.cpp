/*
 * Checks how the factory functions map tag strings to concrete classes, and what the three
 * distance measurers compute. TypeOf takes ownership of whatever a factory returns and reports its
 * dynamic type name, so each table row states both whether a tag is accepted and which class it
 * builds. The distance test pins exact values, refusals for shape mismatches and nulls, the
 * handling of empty matrices, and operands of different element types being read each in its own
 * type.
 */
#include <cmath>
#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>

#include "normalize/CB2MomentNormalizerImp.h"
#include "normalize/CBiMomentNormalizerImp.h"
#include "features/CCICLPFFeatureExtractorImp.h"
#include "distance/CCityDistanceMeasurerImp.h"
#include "matrix/CCmmFileOperatorImp.h"
#include "distance/CCosineDistanceMeasurerImp.h"
#include "features/CCrossLineFeatureExtractor.h"
#include "features/CGaborBFeatureExtractorImp.h"
#include "features/CGaborMagFeatureExtractorImp.h"
#include "features/CGradientFeatureExtractorImp.h"
#include "features/CHVHistogramsFeatureExtractorImp.h"
#include "distance/CL2DistanceMeasurerImp.h"
#include "normalize/CLinearNormalizerImp.h"
#include "features/CPeripheralFeatureExtractorImp.h"
#include "features/CStrokePosFeatureExtractorImp.h"
#include "classify/OcrFactories.h"
#include "OcrTestSupport.h"

using namespace ocr;
using ocrtest::MakeMatrix;
using ocrtest::MatrixPtr;

template <typename Base>
const char* TypeOf(Base* object) {
    // Owning the object before typeid means every created object is deleted; a null result yields
    // the string "null" instead of a dereference.
    std::unique_ptr<Base> owned(object);
    return owned ? typeid(*owned).name() : "null";
}

TEST(OcrFactories, TagTable) {
    // Most extractor tags match by prefix, ignoring case: "hvh1", "GRAx" and "GBF:4:2:8" build the
    // same classes as their prefixes. "None" and "CrossLine" must match in full, and "StrokePo",
    // "GR" and an empty tag build nothing.
    const struct {
        const char* tag;
        const char* type;
    } extractors[] = {
        {"None", typeid(CFeatureExtractor).name()},
        {"none", typeid(CFeatureExtractor).name()},
        {"NoneX", "null"},
        {"HVH", typeid(CHVHistogramsFeatureExtractorImp).name()},
        {"hvh1", typeid(CHVHistogramsFeatureExtractorImp).name()},
        {"CCF", typeid(CCICLPFFeatureExtractorImp).name()},
        {"PPFx", typeid(CPeripheralFeatureExtractorImp).name()},
        {"GBF:4:2:8", typeid(CGaborBFeatureExtractorImp).name()},
        {"StrokePos", typeid(CStrokePosFeatureExtractorImp).name()},
        {"strokeposition", typeid(CStrokePosFeatureExtractorImp).name()},
        {"StrokePo", "null"},
        {"CrossLine", typeid(CCrossLineFeatureExtractor).name()},
        {"crossline", typeid(CCrossLineFeatureExtractor).name()},
        {"CrossLineX", "null"},
        {"GAB", typeid(CGaborMagFeatureExtractorImp).name()},
        {"GAB:4:4:8", typeid(CGaborMagFeatureExtractorImp).name()},
        {"GRA", typeid(CGradientFeatureExtractorImp).name()},
        {"gra", typeid(CGradientFeatureExtractorImp).name()},
        {"GRAx", typeid(CGradientFeatureExtractorImp).name()},
        {"GR", "null"},
        {"", "null"},
        {"XYZ", "null"},
    };
    for (auto e : extractors) EXPECT_STREQ(TypeOf(CreateFeatureExtractor(e.tag)), e.type) << e.tag;

    // Measurer tags must match in full, ignoring case, so "L2x" and "Cosine" are refused even
    // though they begin with accepted tags.
    const struct {
        const char* tag;
        const char* type;
    } measures[] = {
        {"City", typeid(CCityDistanceMeasurerImp).name()},
        {"city", typeid(CCityDistanceMeasurerImp).name()},
        {"L2", typeid(CL2DistanceMeasurerImp).name()},
        {"l2", typeid(CL2DistanceMeasurerImp).name()},
        {"L2x", "null"},
        {"L", "null"},
        {"Cos", typeid(CCosineDistanceMeasurerImp).name()},
        {"COS", typeid(CCosineDistanceMeasurerImp).name()},
        {"Cosine", "null"},
    };
    for (auto m : measures) EXPECT_STREQ(TypeOf(CreateDistanceMeasurer(m.tag)), m.type) << m.tag;

    // Normaliser tags match by prefix: "ln64" and "b2x" are accepted, while "L" alone and "B3" are
    // not.
    const struct {
        const char* tag;
        const char* type;
    } normalisers[] = {
        {"LN", typeid(CLinearNormalizerImp).name()},
        {"ln64", typeid(CLinearNormalizerImp).name()},
        {"BI", typeid(CBiMomentNormalizerImp).name()},
        {"B2", typeid(CB2MomentNormalizerImp).name()},
        {"b2x", typeid(CB2MomentNormalizerImp).name()},
        {"L", "null"},
        {"", "null"},
        {"B3", "null"},
    };
    for (auto n : normalisers) EXPECT_STREQ(TypeOf(CreateImageNormalizer(n.tag)), n.type) << n.tag;

    // The file operator tag must be the whole word "cmm", in any case.
    EXPECT_STREQ(TypeOf(CreateFileOperator("Cmm")), typeid(CCmmFileOperatorImp).name());
    EXPECT_STREQ(TypeOf(CreateFileOperator("CMM")), typeid(CCmmFileOperatorImp).name());
    EXPECT_STREQ(TypeOf(CreateFileOperator("Cmmx")), "null");
}

TEST(DistanceMeasures, ValuesShapesAndMixedTypes) {
    std::unique_ptr<CDistanceMeasurer> city(CreateDistanceMeasurer("City")), l2(CreateDistanceMeasurer("L2")),
        cosine(CreateDistanceMeasurer("Cos"));
    double d = -1;
    MatrixPtr a = MakeMatrix(1, 1, 2, {0, 255}), b = MakeMatrix(1, 1, 2, {255, 0});
    // L2 is the sum of squared differences with no square root, 255² + 255² = 130050, while City
    // sums absolute differences to 510.
    ASSERT_EQ(l2->Measure(a.get(), b.get(), &d), 0);
    EXPECT_EQ(d, 130050.0);
    ASSERT_EQ(city->Measure(a.get(), b.get(), &d), 0);
    EXPECT_EQ(d, 510.0);

    // Empty matrices match in shape even across types: City and L2 sum nothing to 0, and Cosine
    // gives 1 minus an empty dot product, which is 1.
    MatrixPtr e1(CreateOcrMatrix(5, 0, 0)), e2(CreateOcrMatrix(1, 0, 0));
    EXPECT_EQ(city->Measure(e1.get(), e2.get(), &d), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(l2->Measure(e1.get(), e2.get(), &d), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(cosine->Measure(e1.get(), e2.get(), &d), 0);
    EXPECT_EQ(d, 1.0);

    // Rows and cols compare separately: 1x8 against 8x1 is a mismatch and leaves the distance alone.
    MatrixPtr row(CreateOcrMatrix(5, 1, 8)), col(CreateOcrMatrix(5, 8, 1));
    d = 42;
    for (CDistanceMeasurer* m : {city.get(), l2.get(), cosine.get()}) {
        EXPECT_EQ(m->Measure(row.get(), col.get(), &d), 1);
        EXPECT_EQ(m->Measure(nullptr, col.get(), &d), 1);
    }
    EXPECT_EQ(d, 42);

    // Each operand in its own type: a double against bytes, floats against ints; 2 and 3 alike.
    const double values[] = {-3.5, 200, 7};
    const double other[] = {1, 255, 0};
    // Cosine here is 1 minus the raw dot product, with no normalising by length: City is 66.5, L2
    // is 3094.25 and the dot product is 50996.5, so the expected cosine value is -50995.5.
    double expectCity = 0, expectL2 = 0, expectDot = 0;
    for (int i = 0; i < 3; ++i) {
        expectCity += std::abs(values[i] - other[i]);
        expectL2 += (values[i] - other[i]) * (values[i] - other[i]);
        expectDot += values[i] * other[i];
    }
    MatrixPtr dv = MakeMatrix(5, 3, 1, {values[0], values[1], values[2]});
    MatrixPtr fv = MakeMatrix(4, 3, 1, {values[0], values[1], values[2]});
    // The values in other fit every type from bytes to doubles, and values is exact in float, so
    // every t must give the same sums; both argument orders are checked.
    for (int t : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(t);
        MatrixPtr ov = MakeMatrix(t, 3, 1, {other[0], other[1], other[2]});
        for (const MatrixPtr* first : {&dv, &fv}) {
            ASSERT_EQ(city->Measure(first->get(), ov.get(), &d), 0);
            EXPECT_DOUBLE_EQ(d, expectCity);
            ASSERT_EQ(city->Measure(ov.get(), first->get(), &d), 0);
            EXPECT_DOUBLE_EQ(d, expectCity);
            ASSERT_EQ(l2->Measure(first->get(), ov.get(), &d), 0);
            EXPECT_DOUBLE_EQ(d, expectL2);
            ASSERT_EQ(cosine->Measure(ov.get(), first->get(), &d), 0);
            EXPECT_DOUBLE_EQ(d, 1 - expectDot);
        }
    }
    // The extreme int32 values differ by 4294967295 per element, which is beyond int32 range, so
    // the total of 8589934590 is exact only if differences are taken in a wider type; types 2 and
    // 3, in either order, must match two type-2 operands.
    MatrixPtr i2 = MakeMatrix(2, 1, 2, {-2147483648.0, 2147483647.0});
    MatrixPtr i3 = MakeMatrix(3, 1, 2, {2147483647.0, -2147483648.0});
    double d23 = 0, d32 = 0, d22 = 0;
    ASSERT_EQ(city->Measure(i2.get(), i3.get(), &d23), 0);
    ASSERT_EQ(city->Measure(i3.get(), i2.get(), &d32), 0);
    MatrixPtr i2b = MakeMatrix(2, 1, 2, {2147483647.0, -2147483648.0});
    ASSERT_EQ(city->Measure(i2.get(), i2b.get(), &d22), 0);
    EXPECT_EQ(d23, 2.0 * 4294967295.0) << "no 32-bit overflow";
    EXPECT_EQ(d23, d32);
    EXPECT_EQ(d23, d22);
}
