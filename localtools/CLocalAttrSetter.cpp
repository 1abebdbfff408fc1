#include "CLocalAttrSetter.h"

CLocalAttrSetter::CLocalAttrSetter() = default;

CLocalAttrSetter::~CLocalAttrSetter()
{
    StopAndWait();
}

bool CLocalAttrSetter::Start(const char*, uint16_t, int32_t, bool)
{
    return false; // TODO
}

bool CLocalAttrSetter::StartMasked(const char*, uint16_t, uint16_t, int32_t, bool)
{
    return false; // TODO
}

int CLocalAttrSetter::Run()
{
    Finish();
    return 0;
}
