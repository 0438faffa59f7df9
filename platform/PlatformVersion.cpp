// The platform library's version, so that a mismatched library is easy to spot.
extern "C" const char* K71qPlatformVersion()
{
    return "0.1";
}
