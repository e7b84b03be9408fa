// The table of the data type codes of CGNS nodes in HDF5 files: one per element type and "C1"
// for texts, with the HDF5 types of their items in the file and in memory.

#include "io/cgns_layout.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "core/ElementTypes.hpp"

namespace io::hdf5::cgns {

namespace {

// The HDF5 integer types of a width (1, 2, 4 or 8 bytes): little-endian in the file, native in
// memory.
hid_t integerType(size_t size, bool isSigned, bool inFile)
{
    const size_t k = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
    const hid_t file[2][4] = {{H5T_STD_U8LE, H5T_STD_U16LE, H5T_STD_U32LE, H5T_STD_U64LE},
                              {H5T_STD_I8LE, H5T_STD_I16LE, H5T_STD_I32LE, H5T_STD_I64LE}};
    const hid_t memory[2][4] = {{H5T_NATIVE_UCHAR, H5T_NATIVE_USHORT, H5T_NATIVE_UINT, H5T_NATIVE_ULONG},
                                {H5T_NATIVE_SCHAR, H5T_NATIVE_SHORT, H5T_NATIVE_INT, H5T_NATIVE_LONG}};
    return (inFile ? file : memory)[isSigned ? 1 : 0][k];
}

// The code of an element type: its kind (B boolean, I signed, U unsigned, R real) and its
// width in bytes. Booleans read back as unsigned 8-bit integers.
template <typename T>
TypeCode codeOfElement()
{
    constexpr size_t size = sizeof(T);
    constexpr ArrayTypeId id = ArrayElement<T>::id;
    const char width = static_cast<char>('0' + size);
    if constexpr (std::is_same_v<T, bool>) {
        return {{'B', width, '\0'}, id, ArrayTypeId::UInt8, H5T_INTEGER, size, -1, integerType(size, false, true),
                integerType(size, false, false)};
    } else if constexpr (std::is_floating_point_v<T>) {
        return {{'R', width, '\0'}, id, id, H5T_FLOAT, size, -1, size == 4 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE,
                size == 4 ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE};
    } else {
        constexpr bool isSigned = std::is_signed_v<T>;
        return {{isSigned ? 'I' : 'U', width, '\0'}, id, id, H5T_INTEGER, size, isSigned ? 1 : 0,
                integerType(size, isSigned, true), integerType(size, isSigned, false)};
    }
}

// Every code that holds data: one per element type, and "C1" for texts of 8-bit characters.
const std::vector<TypeCode>& typeCodes()
{
    static const std::vector<TypeCode> codes = [] {
        std::vector<TypeCode> all;
#define CGNS_TYPE_CODE(T, ...) all.push_back(codeOfElement<T>());
        CORE_ELEMENT_TYPES(CGNS_TYPE_CODE)
#undef CGNS_TYPE_CODE
        all.push_back({{'C', '1', '\0'}, ArrayTypeId::ByteString, ArrayTypeId::ByteString, H5T_INTEGER, 1, -1,
                       H5T_STD_I8LE, H5T_NATIVE_SCHAR});
        return all;
    }();
    return codes;
}

}  // namespace

const TypeCode& typeCodeOf(ArrayTypeId id)
{
    static const TypeCode none{{'M', 'T', '\0'}, ArrayTypeId::None, ArrayTypeId::None, H5T_NO_CLASS, 0, -1, -1, -1};
    if (id == ArrayTypeId::UnicodeString) id = ArrayTypeId::ByteString;
    const std::vector<TypeCode>& codes = typeCodes();
    const auto found = std::find_if(codes.begin(), codes.end(), [&](const TypeCode& t) { return t.written == id; });
    return found == codes.end() ? none : *found;
}

const TypeCode* typeCodeNamed(const std::string& code)
{
    const std::vector<TypeCode>& codes = typeCodes();
    const auto found = std::find_if(codes.begin(), codes.end(), [&](const TypeCode& t) { return code == t.code; });
    return found == codes.end() ? nullptr : &*found;
}

}  // namespace io::hdf5::cgns
