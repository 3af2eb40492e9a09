#include "Preflight.h"

#include <gtest/gtest.h>

TEST(Preflight, StandardFontsAreKnownByBaseNameWithOrWithoutSubsetTag) {
    for (const char* name : {"Helvetica", "Times-BoldItalic", "ZapfDingbats", "ABCDEF+Courier-Oblique", "Symbol"})
        EXPECT_TRUE(pq::IsStandard14(name)) << name;
    for (const char* name :
         {"Arial", "helvetica", "Helvetica-Narrow", "abcdef+Courier", "ABCDE+Courier", "ABCDEF-Courier", "", "ABCDEF+"})
        EXPECT_FALSE(pq::IsStandard14(name)) << name;
}
