// DeleteAble: the base of objects that can be left to be deleted when the process exits.
#pragma once

class DeleteAble {
public:
    virtual ~DeleteAble() = default;

    // Takes over `object` for good: nobody else may delete it. Handing it over twice is harmless.
    static void deleteAtExit(DeleteAble* object);
};
