// Interface of the test plug-in.
#pragma once

#include <string>

struct ITestWidget {
    static constexpr const char* kInterfaceId = "ITestWidget";
    static constexpr int kInterfaceVersion = 1;
    virtual ~ITestWidget() = default;
    virtual int Answer() const = 0;
    // The file that the object's code was loaded from.
    virtual std::string ModulePath() const = 0;
};

inline constexpr const char* kTestWidgetProgId = "K71q.TestWidget.1";
inline constexpr const char* kTestWidgetClassId = "{5A1F0C2E-3B4D-4E6F-8A9B-0C1D2E3F4A5B}";
inline constexpr const char* kTestWidgetTypeLib = "TypeLib\\{5A1F0C2E-3B4D-4E6F-8A9B-0C1D2E3F4A5C}";
