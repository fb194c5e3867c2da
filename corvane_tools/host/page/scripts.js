// Shows the option fields of the strategy picked in the dropdown and hides the others.
function toggleTessitOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var tessitOptions = document.getElementById('tessit_options_container');
    var tessitSteps = document.getElementById('tessit_steps');

    strategyDropdown.addEventListener('change', function () {
        if (this.value === 'Tessit') {
            tessitOptions.classList.remove('hidden');
        } else {
            tessitOptions.classList.add('hidden');
            tessitSteps.value = "";
        }
    });
}

function toggleBrennalOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var brennalContainer = document.getElementById('brennal_center_container');
    var brennalInput = document.getElementById('brennal_center_input');

    strategyDropdown.addEventListener('change', function () {
        if (this.value === 'Brennal') {
            brennalContainer.classList.remove('hidden');
            brennalInput.setAttribute('required', 'required');
        } else {
            brennalContainer.classList.add('hidden');
            brennalInput.removeAttribute('required');
            brennalInput.value = "";
        }
    });
}

// A field that shows its hint only as a placeholder loses it once filled: each such field
// gets a label above it with the whole hint, which stays while the field holds a value.
function labelFieldsByTheirHints() {
    var fields = document.querySelectorAll('#settings_form input[placeholder]');
    fields.forEach(function (field) {
        if (!field.id || document.querySelector('label[for="' + field.id + '"]')) {
            return;
        }
        var label = document.createElement('label');
        label.className = 'field-hint';
        label.htmlFor = field.id;
        label.textContent = field.placeholder.trim();
        field.parentElement.insertBefore(label, field);
        field.parentElement.classList.add('hinted');
    });
}

// Save hands every field of the form to the application, which keeps it as the options
// of the next run.
function connectSaveButton() {
    var form = document.getElementById('settings_form');
    var status = document.getElementById('save_status');

    form.addEventListener('submit', function (event) {
        event.preventDefault();
        var fields = {};
        new FormData(form).forEach(function (value, name) {
            fields[name] = value;
        });
        status.textContent = 'Saving...';
        fetch('/save', {
            method: 'POST',
            headers: {'Content-Type': 'application/json'},
            body: JSON.stringify(fields)
        }).then(function (response) {
            status.textContent = response.ok ? 'Saved' : 'Not saved: ' + response.status;
        }, function (error) {
            status.textContent = 'Not saved: ' + error;
        });
    });
}

toggleTessitOptions();
toggleBrennalOptions();
labelFieldsByTheirHints();
connectSaveButton();
