#pragma once
// Reads and writes a JSON array through a one-member wrapper object, {"Items": [...]}: the
// form of the song list. Only the element types instantiated in JsonHelper.cpp are offered
// (Music::Track).

#include <string>
#include <vector>

class JsonHelper {
public:
    JsonHelper() = delete;

    // The "Items" of the document; an object without "Items" gives an empty list. Throws
    // std::runtime_error for a text that is not a JSON object (an empty text, a page, an array)
    // and for an "Items" that is not a list of records with text members.
    template <class T>
    static std::vector<T> FromJson(const std::string& json);

    // {"Items": [...]} with each record's members in their declared order.
    template <class T>
    static std::string ToJson(const std::vector<T>& array);
    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint);
};
