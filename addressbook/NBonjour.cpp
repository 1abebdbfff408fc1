#include "NBonjour.h"

#include <mutex>

struct NBonjour::Impl {
    mutable std::mutex lock;
    NBonjourDelegate* delegate = nullptr;
    std::string type, userData;
    bool searching = false;
};

NBonjour::NBonjour() : iImpl(std::make_shared<Impl>()) {}
NBonjour::~NBonjour()
{
    Terminate();
}
void NBonjour::SetDelegate(NBonjourDelegate* delegate)
{
    iImpl->delegate = delegate;
}
void NBonjour::SearchForServicesOfType(const std::string& type, const std::string& userData)
{
    iImpl->type = type;
    iImpl->userData = userData;
}
void NBonjour::Stop()
{
    iImpl->type.clear();
}
void NBonjour::Terminate()
{
    Stop();
    iImpl->delegate = nullptr;
}
std::string NBonjour::ServiceType() const
{
    return iImpl->type;
}
bool NBonjour::Searching() const
{
    return false;
}
std::string NBonjour::DefaultServiceText()
{
    return "----    0    0 ";
}
