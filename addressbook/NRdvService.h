#pragma once
// The program's own announcement: one service of type "_tarvoftp._tcp."
// with the one TXT key "txtTarvo", through an Avahi entry group. A name
// taken by another host gets Avahi's alternative name; a text change
// updates the record in place. The port is fixed at the first publication.
//
//     NRdvService service;
//     service.Publish(NRdvText::MyRdvName(), 3823, text.Text());
#include <memory>
#include <string>

class NRdvService {
public:
    NRdvService();
    ~NRdvService(); // withdraws the service

    NRdvService(const NRdvService&) = delete;
    NRdvService& operator=(const NRdvService&) = delete;

    // Announces (or re-announces with the new text).
    void Publish(const std::string& name, int port, const std::string& text);
    void Stop();
    // Between the daemon's acceptance and a stop or failure (any thread).
    bool Started() const;
    // The name in use (after a collision, the alternative one).
    std::string Name() const;

    struct Impl;

private:
    std::shared_ptr<Impl> iImpl;
};
