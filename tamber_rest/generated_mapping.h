#pragma once

#include <QJsonObject>

#include <any>
#include <functional>
#include <typeindex>
#include <unordered_map>

namespace tamber::rest {

// Response model type -> factory from a decoded JSON object. Starts empty; each operation adds
// the factory of its answer model just before its first request, so a decoder only knows the
// models of operations that have run. Main thread only.
class GeneratedMapping {
public:
    using Factory = std::function<std::any(const QJsonObject&)>;

    template <typename Model>
    void registerModel() {
        factories_.try_emplace(std::type_index(typeid(Model)), [](const QJsonObject& json) {
            return std::any(Model::fromJson(json));
        });
    }
    template <typename Model>
    bool contains() const {
        return factories_.count(std::type_index(typeid(Model))) != 0;
    }
    const Factory* find(std::type_index type) const {
        const auto it = factories_.find(type);
        return it == factories_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::type_index, Factory> factories_;
};

}  // namespace tamber::rest
