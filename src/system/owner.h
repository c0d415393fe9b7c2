// The one owner type for a C library's resources: a unique_ptr whose deleter is the resource's
// own release function, so no module writes a deleter of its own.
//
//   Owner<CURL, curl_easy_cleanup> handle(curl_easy_init());
#pragma once

#include <memory>

namespace orvanel::system {

template <auto Release>
struct ReleaseWith {
    template <class T>
    void operator()(T* resource) const {
        if (resource)
            Release(resource);
    }
};

template <class T, auto Release>
using Owner = std::unique_ptr<T, ReleaseWith<Release>>;

// Lets a C out-parameter (GError**, gchar**) fill an owner: the owner holds what the call
// returned once the full expression ends.
template <class Owning>
class OutParam {
  public:
    explicit OutParam(Owning& owner) : owner_(owner) {}
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    ~OutParam() { owner_.reset(raw_); }
    operator typename Owning::pointer *() { return &raw_; }

  private:
    Owning& owner_;
    typename Owning::pointer raw_ = nullptr;
};

template <class Owning>
OutParam<Owning> out(Owning& owner) {
    return OutParam<Owning>(owner);
}

}  // namespace orvanel::system
